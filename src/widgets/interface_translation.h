// The language of the windows. Chinese is the source text: it is what the
// windows show unless English is asked for, by the locale or by the choice
// in 视图 → 语言, and then every window text comes from the English
// translation built into the program. The toolkit's own texts (OK, Yes, the
// file dialogs, "Show Details...") follow the same language. Catalogs and
// the command-line program are never translated.
#pragma once

#include <QString>
#include <functional>
#include <memory>
#include <optional>

class QTranslator;

namespace tallyscope::ui {

enum class InterfaceLanguage { Chinese, English };

// Reads one environment variable; empty when unset.
using EnvironmentLookup = std::function<QByteArray(const char* name)>;

// What the locale asks for, read as gettext reads it: the messages locale is
// LC_ALL, else LC_MESSAGES, else LANG; unless it is C or POSIX (or unset),
// the list in LANGUAGE (colon-separated) is read first. The first language
// of the two the windows speak decides; any other (de_DE, fr) is passed
// over, and where nothing decides the windows speak Chinese.
InterfaceLanguage LanguageOfEnvironment(const EnvironmentLookup& lookup);
InterfaceLanguage LanguageOfEnvironment();

// The remembered choice ("system", "zh" or "en"; anything else is "system")
// over the environment.
InterfaceLanguage LanguageOfChoice(const QString& choice, const EnvironmentLookup& lookup);
InterfaceLanguage LanguageOfChoice(const QString& choice);

// The key under which the choice is remembered, and its values.
inline constexpr const char* kLanguageSetting = "language";
inline const QString kSystemLanguageChoice = QStringLiteral("system");
inline const QString kChineseChoice = QStringLiteral("zh");
inline const QString kEnglishChoice = QStringLiteral("en");

// Puts the windows' and the toolkit's translations for LANGUAGE in place for
// as long as it lives, and takes them away again when destroyed. One at a
// time: the program makes one at start-up, tests one per language they
// look at. Windows built while it lives speak its language.
class InterfaceTranslation {
 public:
  explicit InterfaceTranslation(InterfaceLanguage language);
  ~InterfaceTranslation();
  InterfaceTranslation(const InterfaceTranslation&) = delete;
  InterfaceTranslation& operator=(const InterfaceTranslation&) = delete;

  InterfaceLanguage Language() const { return language_; }
  // False when a translation it needs could not be loaded (the toolkit's
  // Chinese without Debian's qt6-translations-l10n stays English).
  bool Complete() const { return complete_; }

 private:
  InterfaceLanguage language_;
  bool complete_ = true;
  std::unique_ptr<QTranslator> windows_;
  std::unique_ptr<QTranslator> toolkit_;
};

// The language the windows speak now: English while an English
// InterfaceTranslation lives, else Chinese.
InterfaceLanguage CurrentInterfaceLanguage();

// SOURCE of CONTEXT as LANGUAGE says it, whatever language is in place: for
// a message about a change of language, said in the new one.
QString TextIn(InterfaceLanguage language, const char* context, const char* source);

}  // namespace tallyscope::ui
