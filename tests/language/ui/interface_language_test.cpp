// The windows' language: English where asked for, with no Chinese text left
// in any window; Chinese, the source, byte for byte in the C locale; the
// choice in 视图 → 语言/Language, remembered for the next start.
#include <gtest/gtest.h>

#include <QAction>
#include <QApplication>
#include <QLabel>
#include <QMenu>
#include <QMessageBox>
#include <QPushButton>
#include <QTest>
#include <QToolButton>
#include <map>

#include "about/ui/about_box.h"
#include "browser/ui/main_window.h"
#include "builder/ui/create_command.h"
#include "collection/ui/collection_window.h"
#include "compare/ui/compare_window.h"
#include "find/catalog_search.h"
#include "find/ui/find_window.h"
#include "language/ui/program_windows.h"
#include "language/ui/shown_texts.h"
#include "support/widget_parts.h"
#include "widgets/elided_label.h"
#include "widgets/found_count_text.h"
#include "widgets/interface_translation.h"
#include "widgets/remembered_state.h"

namespace tallyscope::testing {
namespace {

using ui::InterfaceLanguage;

// An environment of the given variables only.
ui::EnvironmentLookup Environment(std::map<std::string, QByteArray> variables) {
  // Returns a lookup that holds its own copy of the map, so the lambda outlives the argument.
  // Names missing from the map read as an empty QByteArray, so to the code under test an unset
  // variable and an empty one look the same.
  return [variables](const char* name) {
    const auto found = variables.find(name);
    return found == variables.end() ? QByteArray() : found->second;
  };
}

// Gathers texts in three stages. First come dialogs raised while the opener runs; each is read and
// then rejected so the opener can return. Next come the texts of every visible window. Last come
// dialogs raised by the opener's close step, if it has one. Dialogs shown and dismissed during the
// opener are therefore counted even though they are gone by the window scan.
std::vector<ShownText> OpenAndRead(ProgramWindows& program, const WindowOpener& opener) {
  std::vector<ShownText> texts;
  ReadingModalDialogs([&] { opener.open(program); }, texts);
  for (ShownText& shown : TextsOfVisibleWindows()) texts.push_back(std::move(shown));
  if (opener.close) ReadingModalDialogs([&] { opener.close(program); }, texts);
  return texts;
}

// Parameterised over every entry of WindowOpeners(). Each instance builds its own ProgramWindows,
// so the windows, files and environment one opener changes never reach the next.
class EnglishWindowTest : public ::testing::TestWithParam<WindowOpener> {};

TEST_P(EnglishWindowTest, ShowsNoChineseText) {
  // English is chosen directly here, not derived from any environment.
  ProgramWindows program(InterfaceLanguage::English);
  const std::vector<ShownText> texts = OpenAndRead(program, GetParam());
  // A floor on the count keeps the loop below from passing on nothing: if no texts were read, the
  // no-Chinese check would hold trivially.
  EXPECT_GT(texts.size(), 50u);  // the main window's menus alone have more
  for (const ShownText& shown : texts) {
    EXPECT_FALSE(HasChinese(shown.text))
        << shown.where.toStdString() << ": " << shown.text.toStdString();
  }
}

// Each instance is named after its opener, so a failure shows which window or dialog it came from,
// for example AboutBox.
INSTANTIATE_TEST_SUITE_P(Windows, EnglishWindowTest, ::testing::ValuesIn(WindowOpeners()),
                         [](const ::testing::TestParamInfo<WindowOpener>& info) {
                           return std::string(info.param.name);
                         });

// The same windows in the C locale still speak Chinese, Qt's own parts too.
class ChineseWindowTest : public ::testing::TestWithParam<WindowOpener> {};

TEST_P(ChineseWindowTest, ShowsChineseText) {
  // LANG=C alone resolves to Chinese (see the cases table below), so the same openers run in the
  // source language.
  ProgramWindows program(ui::LanguageOfEnvironment(Environment({{"LANG", "C"}})));
  const std::vector<ShownText> texts = OpenAndRead(program, GetParam());
  // Counts texts holding any Chinese. The floor of 40 is loose because the number of texts shown
  // varies from one opener to the next.
  const auto chinese = std::count_if(texts.begin(), texts.end(),
                                     [](const ShownText& shown) { return HasChinese(shown.text); });
  EXPECT_GT(chinese, 40);
}

INSTANTIATE_TEST_SUITE_P(Windows, ChineseWindowTest, ::testing::ValuesIn(WindowOpeners()),
                         [](const ::testing::TestParamInfo<WindowOpener>& info) {
                           return std::string(info.param.name);
                         });

// Finds the part by name among the window's children, or takes the window itself when its own
// object name matches, as with "findWindow" and "compareWindow". The type checks run in order:
// QMenu must come before the QWidget fallback, because a menu's visible name is its title, not its
// window title. A missing part yields a placeholder that names it, so EXPECT_EQ prints that name
// instead of crashing.
QString TextOf(const QObject& window, const char* name) {
  const QObject* part = window.findChild<QObject*>(QLatin1String(name));
  if (part == nullptr && window.objectName() == QLatin1String(name)) part = &window;
  if (part == nullptr) return QStringLiteral("<no part named %1>").arg(QLatin1String(name));
  if (const auto* menu = qobject_cast<const QMenu*>(part)) return menu->title();
  if (const auto* action = qobject_cast<const QAction*>(part)) return action->text();
  if (const auto* button = qobject_cast<const QAbstractButton*>(part)) return button->text();
  if (const auto* label = qobject_cast<const QLabel*>(part)) return label->text();
  if (const auto* label = qobject_cast<const ui::ElidedLabel*>(part)) return label->text();
  // Any other part is read by its window title. This is how the "openDialog" and "saveDialog" rows
  // are checked.
  return qobject_cast<const QWidget*>(part)->windowTitle();
}

struct ExpectedText {
  const char* name;
  const char* text;
};

// Each mismatch is reported with the part's name streamed after it, since several tables share
// names such as "saveButton".
void ExpectTexts(const QObject& window, const std::vector<ExpectedText>& table) {
  for (const ExpectedText& expected : table) {
    EXPECT_EQ(TextOf(window, expected.name), QString::fromUtf8(expected.text)) << expected.name;
  }
}

// The expected strings keep their padding spaces, dot runs and mnemonics exactly. Any trimming or
// rewording of a source string therefore fails here.
TEST(ChineseInterfaceTest, TheCLocaleShowsTheChineseTextsByteForByte) {
  ProgramWindows program(ui::LanguageOfEnvironment(Environment({{"LANG", "C"}})));
  const std::vector<ExpectedText> mainWindow = {
      {"fileMenu", "  文件 (&F)"},
      {"openAction", "打开KT文件 ......        "},
      {"createAction", "新建KT文件 ......        "},
      {"compareAction", "比较KT文件 ......        "},
      {"collectionAction", "在所有目录中查找 ......        "},
      {"recentMenu", "最近打开的KT文件"},
      {"closeAction", "关闭  "},
      {"editMenu", " 编辑 (&E)"},
      {"findAction", "查找  ......"},
      {"folderPaneAction", "文件夹"},
      {"viewMenu", " 视图 (&V)"},
      {"largeIconsAction", "图标"},
      {"listAction", "列表"},
      {"smallIconsAction", "平铺"},
      {"detailsAction", "详细信息"},
      {"languageMenu", "语言/Language"},
      {"helpMenu", " 帮助  (&H)"},
      {"aboutAction", "关于.. .... "},
      {"openInNewInstanceAction", "打开(&O)"},
      {"largeIconsPopupAction", "图标(&I)"},
      {"listPopupAction", "列表(&L)"},
      {"smallIconsPopupAction", "平铺(&S)"},
      {"detailsPopupAction", "详细信息(&R)"},
      {"refreshAction", "刷新"},
      {"copyPathAction", "复制完整路径"},
      {"openButton", "打开"},
      {"createButton", "新建"},
      {"findButton", "查找"},
      {"folderPaneButton", "文件夹"},
      {"upButton", "向上"},
      {"addressLabel", "  地 址："},
      {"folderPaneTitle", "文件夹"},
      {"cancelScanButton", "取消"},
      {"folderCountPanel", "1个文件夹"},
      {"fileCountPanel", "2个文件"},
      {"openDialog", "打开一个KT文件"},
  };
  ExpectTexts(program.Main(), mainWindow);
  // Tooltips are not read by TextOf, so each one is checked on its own.
  EXPECT_EQ(Part<QToolButton>(program.Main(), "openButton")->toolTip(), u"打开一个KT文件");
  EXPECT_EQ(Part<QToolButton>(program.Main(), "createButton")->toolTip(),
            u"创建一个KT和一个KL文件");
  EXPECT_EQ(Part<QToolButton>(program.Main(), "viewMenuButton")->toolTip(), u"视图");
  EXPECT_EQ(Part<QWidget>(program.Main(), "folderPaneCloseMark")->toolTip(), u"关闭文件夹窗格");
  EXPECT_EQ(Part<QPushButton>(program.Main(), "cancelScanButton")->toolTip(), u"停止扫描 (Esc)");

  // Triggering the action creates the find window read below. Its title carries the name of the
  // catalog on show, work-posix.KT.
  program.Action("findAction").trigger();
  const std::vector<ExpectedText> findWindow = {
      {"findWindow", "查找文件 - work-posix.KT"},
      {"promptButton", "请输入要查找的内容:"},
      {"startButton", "开始查找"},
      {"wholeFileBox", "全文件查找"},
      {"folderNamesBox", "搜索文件夹名"},
      {"caseSensitiveBox", "区分大小写"},
      {"wildcardsBox", "使用通配符(*?)     "},
      {"saveButton", "保存..."},
      {"closeButton", "关闭"},
      {"saveDialog", "保存查找的结果在..."},
  };
  ExpectTexts(program.Find(), findWindow);
  const std::vector<ExpectedText> compareWindow = {
      {"compareWindow", "比较KT文件"},
      {"compareButton", "比较(&C)"},
      {"onlyChangedBox", "只显示变化(&O)"},
      {"saveButton", "保存为文本(&S)..."},
      {"saveDialog", "保存比较的结果在..."},
  };
  ExpectTexts(program.Compare(), compareWindow);
  EXPECT_EQ(program.Collection().windowTitle(), u"在所有目录中查找");
  EXPECT_EQ(TextOf(program.Collection(), "searchButton"), u"开始查找");
  // The about box is looked up as a child of the main window. It must exist before its title and
  // button can be read, hence ASSERT rather than EXPECT.
  const auto* about = program.Main().findChild<ui::AboutBox*>();
  ASSERT_NE(about, nullptr);
  EXPECT_EQ(about->windowTitle(), u"关于");
  EXPECT_EQ(TextOf(*about, "okButton"), u"确定");

  // Texts made outside the windows.
  EXPECT_EQ(ui::CompletionQuestionText(QStringLiteral("D.KT"), QStringLiteral("D.kl")),
            u"完成创建D.KT和D.kl文件.\r\n是否现在就立刻打开?");
  EXPECT_EQ(ui::PartialQuestionText(QStringLiteral("D.KT"), QStringLiteral("D.kl")),
            u"扫描已被取消: D.KT和D.kl只包含取消之前已扫描的文件夹和文件.\r\n是否现在就立刻打开?");
  EXPECT_EQ(ui::ScanStoppedText(), u"扫描已被取消: 目录中只有取消之前已扫描的文件夹和文件.");
  // The four counts cover zero, one, a five-digit number and 5000000000. The last is above the
  // 32-bit signed limit of 2147483647, so FoundCountText must handle it as a 64-bit value. Each is
  // compared with StatusText's rendering of the same count.
  for (const int64_t count : {int64_t(0), int64_t(1), int64_t(12345), int64_t(5000000000)}) {
    EXPECT_EQ(ui::FoundCountText(count).toStdString(), StatusText(count));
  }
  // The toolkit's own buttons speak Chinese too.
  QMessageBox box(QMessageBox::Critical, QStringLiteral("T"), QStringLiteral("t"), QMessageBox::Ok);
  EXPECT_EQ(box.button(QMessageBox::Ok)->text(), u"确定");
}

TEST(EnglishInterfaceTest, TextsMadeOutsideTheWindowsAndTheToolkitsButtonsAreEnglish) {
  // The translation lasts for this test's scope. Complete() is asserted first, so missing English
  // strings fail here and not as a string of puzzling mismatches below.
  ui::InterfaceTranslation english(InterfaceLanguage::English);
  ASSERT_TRUE(english.Complete());
  EXPECT_EQ(ui::CompletionQuestionText(QStringLiteral("D.KT"), QStringLiteral("D.kl")),
            u"Created D.KT and D.kl.\r\nOpen the catalog now?");
  EXPECT_FALSE(HasChinese(ui::PartialQuestionText(QStringLiteral("D.KT"), QStringLiteral("D.kl"))));
  EXPECT_FALSE(HasChinese(ui::ScanStoppedText()));
  // All the fields are filled so ProgressText renders every part of its text, and each part is
  // checked for Chinese.
  ScanProgress progress;
  progress.currentFolder = "/media/cd";
  progress.folders = 3;
  progress.files = 1200;
  EXPECT_FALSE(HasChinese(ui::ProgressText(progress))) << ui::ProgressText(progress).toStdString();
  // The count is shown in full, with no digit grouping.
  EXPECT_EQ(ui::FoundCountText(5000000000), u"Folders and files found: 5000000000");
  QMessageBox box(QMessageBox::Critical, QStringLiteral("T"), QStringLiteral("t"), QMessageBox::Ok);
  EXPECT_EQ(box.button(QMessageBox::Ok)->text(), u"OK");
}

// The cases follow gettext's order of precedence: LC_ALL over LC_MESSAGES over LANG. LANGUAGE is
// scanned left to right, and the first supported entry wins, so "de:en" gives English. An
// unsupported locale such as German, or an empty or C environment, falls back to Chinese. LANGUAGE
// is ignored when the locale is C.
TEST(InterfaceLanguageTest, TheLocaleChoosesAsGettextReadsIt) {
  struct Case {
    std::map<std::string, QByteArray> environment;
    InterfaceLanguage language;
  };
  const InterfaceLanguage en = InterfaceLanguage::English;
  const InterfaceLanguage zh = InterfaceLanguage::Chinese;
  const std::vector<Case> cases = {
      {{}, zh},
      {{{"LANG", "C"}}, zh},
      {{{"LANG", "C.UTF-8"}}, zh},
      {{{"LANG", "POSIX"}}, zh},
      {{{"LANG", "en_US.UTF-8"}}, en},
      {{{"LANG", "en"}}, en},
      {{{"LANG", "en_GB@euro"}}, en},
      {{{"LANG", "zh_CN.UTF-8"}}, zh},
      {{{"LANG", "zh_TW.Big5"}}, zh},
      {{{"LANG", "de_DE.UTF-8"}}, zh},  // no German: the source
      {{{"LANG", "zh_CN.UTF-8"}, {"LC_MESSAGES", "en_US.UTF-8"}}, en},
      {{{"LANG", "en_US.UTF-8"}, {"LC_MESSAGES", "zh_CN.UTF-8"}}, zh},
      {{{"LC_MESSAGES", "zh_CN.UTF-8"}, {"LC_ALL", "en_US.UTF-8"}}, en},
      {{{"LC_ALL", "C"}, {"LANG", "en_US.UTF-8"}}, zh},
      {{{"LANG", "zh_CN.UTF-8"}, {"LANGUAGE", "en_GB:zh_CN"}}, en},
      {{{"LANG", "en_US.UTF-8"}, {"LANGUAGE", "zh_CN:en"}}, zh},
      {{{"LANG", "de_DE.UTF-8"}, {"LANGUAGE", "de:en"}}, en},  // German passed over
      {{{"LANG", "zh_CN.UTF-8"}, {"LANGUAGE", "fr"}}, zh},
      // gettext reads no LANGUAGE in the C locale.
      {{{"LANG", "C"}, {"LANGUAGE", "en"}}, zh},
      {{{"LANGUAGE", "en"}}, zh},
  };
  // Each case prints its environment as NAME=value pairs, so a failing row can be told apart from
  // the rest.
  for (const Case& c : cases) {
    std::string shown;
    for (const auto& [name, value] : c.environment) shown += name + "=" + value.toStdString() + " ";
    EXPECT_EQ(ui::LanguageOfEnvironment(Environment(c.environment)), c.language) << shown;
  }
  const auto english = Environment({{"LANG", "en_US.UTF-8"}});
  // Explicit "zh" or "en" choices override the environment. "system", an empty choice and an
  // unknown choice all fall back to the environment, which here is en_US and so gives English.
  EXPECT_EQ(ui::LanguageOfChoice(QStringLiteral("zh"), english), zh);
  EXPECT_EQ(ui::LanguageOfChoice(QStringLiteral("en"), Environment({{"LANG", "C"}})), en);
  EXPECT_EQ(ui::LanguageOfChoice(QStringLiteral("system"), english), en);
  EXPECT_EQ(ui::LanguageOfChoice(QString(), english), en);
  EXPECT_EQ(ui::LanguageOfChoice(QStringLiteral("klingon"), english), en);
}

TEST(LanguageMenuTest, TheChoiceIsRememberedSaidInItsLanguageAndTakenAtTheNextStart) {
  TempDir dir;
  // The configuration goes into a temporary folder, so the remembered choice neither reads nor
  // replaces the user's own.
  qputenv("XDG_CONFIG_HOME", QByteArray::fromStdString(dir / "config"));
  {
    // Chinese is on show, so choosing English differs from the running language and should raise
    // the notice.
    ui::InterfaceTranslation chinese(InterfaceLanguage::Chinese);
    auto remembered = std::make_shared<ui::RememberedState>();
    ui::MainWindow window;
    window.SetRememberedState(remembered);
    window.show();
    auto* menu = Part<QMenu>(window, "languageMenu");
    EXPECT_EQ(menu->parent(), Part<QMenu>(window, "viewMenu"));
    // Emitting aboutToShow by hand runs the menu's refresh of its check marks without opening a
    // popup. With nothing remembered yet, the system entry is the checked one.
    emit menu->aboutToShow();
    EXPECT_TRUE(Part<QAction>(window, "systemLanguageAction")->isChecked());
    // Language names appear in their own language whatever the interface language is.
    EXPECT_EQ(Part<QAction>(window, "chineseLanguageAction")->text(), u"中文");
    EXPECT_EQ(Part<QAction>(window, "englishLanguageAction")->text(), u"English");

    Part<QAction>(window, "englishLanguageAction")->trigger();
    // The choice is stored the moment it is triggered, not when the window closes.
    EXPECT_EQ(remembered->Value(QLatin1String(ui::kLanguageSetting)).toString(), u"en");
    auto* notice = window.findChild<QMessageBox*>(QStringLiteral("languageNotice"));
    ASSERT_NE(notice, nullptr);
    EXPECT_TRUE(notice->isVisible());
    EXPECT_EQ(notice->text(), u"The new language takes effect the next time Tallyscope starts.");
    notice->close();
    // The short wait lets the closed notice go away before the next step looks for a new one.
    QTest::qWait(10);

    // Back to the language on show: nothing to say.
    Part<QAction>(window, "chineseLanguageAction")->trigger();
    QTest::qWait(10);
    EXPECT_EQ(window.findChild<QMessageBox*>(QStringLiteral("languageNotice")), nullptr);
    // Back to English, so the block ends with "en" stored for the next start to read.
    Part<QAction>(window, "englishLanguageAction")->trigger();
    emit menu->aboutToShow();
    EXPECT_TRUE(Part<QAction>(window, "englishLanguageAction")->isChecked());
    window.hide();
  }
  // The next start reads the choice before it builds any window.
  const ui::RememberedState nextStart;
  const QString choice = nextStart.Value(QLatin1String(ui::kLanguageSetting)).toString();
  // The stored "en" wins over a Chinese LANG.
  EXPECT_EQ(ui::LanguageOfChoice(choice, Environment({{"LANG", "zh_CN.UTF-8"}})),
            InterfaceLanguage::English);
  // Unset so later tests do not inherit the temporary configuration folder.
  qunsetenv("XDG_CONFIG_HOME");
}

}  // namespace
}  // namespace tallyscope::testing
