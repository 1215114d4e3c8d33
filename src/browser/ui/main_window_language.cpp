// 视图 → 语言/Language: Chinese, English, or what the locale asks for (the
// default). The choice is remembered in the program's settings and takes
// effect at the next start, since every window takes its texts as it is
// built.
#include <QAction>
#include <QActionGroup>
#include <QApplication>
#include <QMenu>
#include <QMessageBox>

#include "browser/ui/main_window.h"
#include "widgets/interface_translation.h"
#include "widgets/remembered_state.h"
#include "widgets/song_font.h"

namespace tallyscope::ui {
namespace {

// Said in the language chosen, which the user may read better than the one
// on show.
constexpr const char* kNoticeContext = "LanguageNotice";
constexpr const char* kNotice =
    QT_TRANSLATE_NOOP("LanguageNotice", "界面语言将在下次启动 Tallyscope 时更改。");

}  // namespace

void MainWindow::BuildLanguageMenu(QMenu* viewMenu) {
  viewMenu->addSeparator();
  QMenu* menu = viewMenu->addMenu(tr("语言/Language"));
  menu->setObjectName(QStringLiteral("languageMenu"));
  menu->setFont(SongFont());
  menu->setStyle(viewMenu->style());
  auto* choices = new QActionGroup(menu);
  auto addChoice = [&](const char* name, const QString& caption, const QString& choice) {
    QAction* action = menu->addAction(caption);
    action->setObjectName(QLatin1String(name));
    action->setCheckable(true);
    action->setData(choice);
    choices->addAction(action);
    connect(action, &QAction::triggered, this, [this, choice] {
      if (remembered_) remembered_->SetValue(QLatin1String(kLanguageSetting), choice);
      const InterfaceLanguage chosen = LanguageOfChoice(choice);
      if (chosen == CurrentInterfaceLanguage()) return;
      auto* notice =
          new QMessageBox(QMessageBox::Information, QApplication::applicationName(),
                          TextIn(chosen, kNoticeContext, kNotice), QMessageBox::Ok, this);
      notice->setObjectName(QStringLiteral("languageNotice"));
      notice->setAttribute(Qt::WA_DeleteOnClose);
      notice->open();
    });
    return action;
  };
  addChoice("systemLanguageAction", tr("跟随系统"), kSystemLanguageChoice)->setChecked(true);
  addChoice("chineseLanguageAction", tr("中文"), kChineseChoice);
  // The same in every language.
  addChoice("englishLanguageAction", QStringLiteral("English"), kEnglishChoice);
  // The remembered choice shows checked.
  connect(menu, &QMenu::aboutToShow, this, [this, choices] {
    if (!remembered_) return;
    const QString choice =
        remembered_->Value(QLatin1String(kLanguageSetting), kSystemLanguageChoice).toString();
    QAction* checked = choices->actions().constFirst();  // 跟随系统, also for a value unknown
    for (QAction* action : choices->actions()) {
      if (action->data().toString() == choice) checked = action;
    }
    checked->setChecked(true);
  });
}

}  // namespace tallyscope::ui
