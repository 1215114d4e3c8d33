/*
 * Decides the interface language from a remembered choice or the locale variables. An
 * InterfaceTranslation installs the matching Qt translator for as long as it lives. The file-level
 * `current` records that translation's language and reverts to Chinese when it is destroyed.
 * TextIn loads the English catalog afresh on each call, independent of any installed translator.
 */
#include "widgets/interface_translation.h"

#include <QCoreApplication>
#include <QLibraryInfo>
#include <QList>
#include <QTranslator>

namespace tallyscope::ui {
namespace {

// Built into the program from translations/tallyscope_en.ts by lrelease.
constexpr const char* kEnglishCatalog = ":/translations/tallyscope_en.qm";

std::optional<InterfaceLanguage> LanguageOfLocaleName(QByteArrayView name) {
  // ll, ll_CC, ll_CC.codeset, ll@modifier: the language is what comes before
  // the first '_', '.' or '@'.
  qsizetype end = 0;
  while (end < name.size() && name[end] != '_' && name[end] != '.' && name[end] != '@') ++end;
  // Lower-casing lets "EN_US" count as English; an empty name or "C" gives no language.
  const QByteArray language = name.first(end).toByteArray().toLower();
  if (language == "en") return InterfaceLanguage::English;
  if (language == "zh") return InterfaceLanguage::Chinese;
  return std::nullopt;
}

InterfaceLanguage current = InterfaceLanguage::Chinese;

}  // namespace

InterfaceLanguage LanguageOfEnvironment(const EnvironmentLookup& lookup) {
  QByteArray messages;
  // The first non-empty variable wins, so LC_ALL=en_US with LANG=zh_CN gives English.
  for (const char* name : {"LC_ALL", "LC_MESSAGES", "LANG"}) {
    messages = lookup(name);
    if (!messages.isEmpty()) break;
  }
  // gettext reads LANGUAGE only where the locale is not the C locale.
  if (!messages.isEmpty() && messages != "C" && messages != "POSIX" && !messages.startsWith("C.") &&
      !messages.startsWith("POSIX.")) {
    // Entries are tried in order and unknown ones skipped. LANG=de_DE.UTF-8 with LANGUAGE=fr:en
    // gives English, while LANG=C makes LANGUAGE irrelevant.
    for (const QByteArray& entry : lookup("LANGUAGE").split(':')) {
      if (const auto language = LanguageOfLocaleName(entry)) return *language;
    }
  }
  // With nothing recognised, as with LANG=de_DE alone, the result is Chinese.
  return LanguageOfLocaleName(messages).value_or(InterfaceLanguage::Chinese);
}

InterfaceLanguage LanguageOfEnvironment() {
  return LanguageOfEnvironment([](const char* name) { return qgetenv(name); });
}

InterfaceLanguage LanguageOfChoice(const QString& choice, const EnvironmentLookup& lookup) {
  if (choice == kEnglishChoice) return InterfaceLanguage::English;
  if (choice == kChineseChoice) return InterfaceLanguage::Chinese;
  return LanguageOfEnvironment(lookup);
}

InterfaceLanguage LanguageOfChoice(const QString& choice) {
  return LanguageOfChoice(choice, [](const char* name) { return qgetenv(name); });
}

InterfaceTranslation::InterfaceTranslation(InterfaceLanguage language) : language_(language) {
  // English installs only the program's catalog, and Chinese only the toolkit's zh_CN catalog. A
  // failed load installs nothing and clears complete_.
  if (language == InterfaceLanguage::English) {
    // The toolkit's source texts are English already.
    windows_ = std::make_unique<QTranslator>();
    complete_ = windows_->load(QLatin1String(kEnglishCatalog));
    if (complete_) QCoreApplication::installTranslator(windows_.get());
  } else {
    toolkit_ = std::make_unique<QTranslator>();
    complete_ = toolkit_->load(QStringLiteral("qtbase_zh_CN"),
                               QLibraryInfo::path(QLibraryInfo::TranslationsPath));
    if (complete_) QCoreApplication::installTranslator(toolkit_.get());
  }
  current = language;
}

InterfaceTranslation::~InterfaceTranslation() {
  // Removing a translator that was never installed does nothing.
  if (windows_) QCoreApplication::removeTranslator(windows_.get());
  if (toolkit_) QCoreApplication::removeTranslator(toolkit_.get());
  // Destruction puts the reported language back to Chinese.
  current = InterfaceLanguage::Chinese;
}

InterfaceLanguage CurrentInterfaceLanguage() { return current; }

QString TextIn(InterfaceLanguage language, const char* context, const char* source) {
  if (language == InterfaceLanguage::English) {
    QTranslator english;
    if (english.load(QLatin1String(kEnglishCatalog))) {
      const QString text = english.translate(context, source);
      // An empty translation, as for a text missing from the catalog, falls back to the Chinese
      // source.
      if (!text.isEmpty()) return text;
    }
  }
  return QString::fromUtf8(source);
}

}  // namespace tallyscope::ui
