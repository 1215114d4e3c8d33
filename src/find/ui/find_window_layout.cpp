// The find window's widgets: two tool rows, the result pane and the status
// bar. Behaviour is in find_window.cpp.
#include <QCheckBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QProgressBar>
#include <QStatusBar>
#include <QToolButton>
#include <QVBoxLayout>

#include "find/ui/find_window.h"
#include "find/ui/result_pane.h"
#include "widgets/readable_colour.h"
#include "widgets/song_font.h"

namespace tallyscope::ui {

namespace {

// Each caller gets an auto-raised, text-only tool button that takes no keyboard focus, so clicking
// it leaves the focus in the pattern edit or the pane; its object name says its role.
QToolButton* FlatButton(const QString& text, const char* name, QWidget* parent) {
  auto* button = new QToolButton(parent);
  button->setObjectName(QLatin1String(name));
  button->setText(text);
  button->setAutoRaise(true);
  button->setToolButtonStyle(Qt::ToolButtonTextOnly);
  button->setFocusPolicy(Qt::NoFocus);
  return button;
}

// Each caller gets a check box with its object name set and its starting state given by the
// caller.
QCheckBox* CheckBox(const QString& text, const char* name, bool checked, QWidget* parent) {
  auto* box = new QCheckBox(text, parent);
  box->setObjectName(QLatin1String(name));
  box->setChecked(checked);
  return box;
}

}  // namespace

// LoadListFile appends " - " and the tree file's name to this while a catalog is chosen.
QString FindWindow::BaseTitle() { return tr("查找文件"); }

// Called from the constructor before any connect, so every widget pointer used there and in
// find_window.cpp must be set here.
void FindWindow::BuildLayout() {
  setObjectName(QStringLiteral("findWindow"));
  setWindowTitle(BaseTitle());
  setFont(SongFont());
  // Only a starting size: when no geometry is remembered, CentreOnMainWindowScreen centres a frame
  // of this size.
  resize(570, 352);

  auto* rows = new QVBoxLayout(this);
  rows->setContentsMargins(0, 0, 0, 0);
  rows->setSpacing(0);

  auto* row1 = new QHBoxLayout;
  row1->setContentsMargins(2, 2, 2, 1);
  row1->setSpacing(4);
  promptButton_ = FlatButton(tr("请输入要查找的内容:"), "promptButton", this);
  patternEdit_ = new QLineEdit(this);
  patternEdit_->setObjectName(QStringLiteral("patternEdit"));
  patternEdit_->setFocusPolicy(Qt::ClickFocus);  // not a tab stop
  startButton_ = FlatButton(tr("开始查找"), "startButton", this);
  // Unchecked by default, so a search runs on the pane's current results unless the user asks for
  // the whole list file.
  wholeFileBox_ = CheckBox(tr("全文件查找"), "wholeFileBox", false, this);
  wholeFileBox_->setToolTip(tr("如果选中则全文件查找,否则在当前结果列表中查找的"));
  row1->addWidget(promptButton_);
  row1->addWidget(patternEdit_, 1);
  row1->addWidget(startButton_);
  row1->addWidget(wholeFileBox_);
  rows->addLayout(row1);

  auto* row2 = new QHBoxLayout;
  row2->setContentsMargins(2, 1, 2, 2);
  row2->setSpacing(8);
  // Checked by default, so folder names are searched unless the user turns it off.
  folderNamesBox_ = CheckBox(tr("搜索文件夹名"), "folderNamesBox", true, this);
  caseSensitiveBox_ = CheckBox(tr("区分大小写"), "caseSensitiveBox", false, this);
  wildcardsBox_ = CheckBox(tr("使用通配符(*?)     "), "wildcardsBox", false, this);
  wildcardsBox_->setToolTip(tr("如果使用的是中间子串,要前后开头结尾加*,如*?ab?c*d*"));
  saveButton_ = FlatButton(tr("保存..."), "saveButton", this);
  closeButton_ = FlatButton(tr("关闭"), "closeButton", this);
  row2->addWidget(folderNamesBox_);
  row2->addWidget(caseSensitiveBox_);
  row2->addWidget(wildcardsBox_);
  row2->addWidget(saveButton_);
  row2->addWidget(closeButton_);
  row2->addStretch(1);
  rows->addLayout(row2);

  resultPane_ = new ResultPane(this);
  resultPane_->setObjectName(QStringLiteral("resultPane"));
  resultPane_->setFont(SongFont());
  QPalette palette = resultPane_->palette();
  // Blue text, lightened where the palette's background is dark.
  palette.setColor(QPalette::Text, ReadableOn(Qt::blue, palette.color(QPalette::Base)));
  resultPane_->setPalette(palette);
  resultPane_->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
  resultPane_->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
  rows->addWidget(resultPane_, 1);

  statusBar_ = new QStatusBar(this);
  statusBar_->setObjectName(QStringLiteral("statusBar"));
  statusBar_->setSizeGripEnabled(false);
  // Panel 0 shows the status text (searching, the found count); panels 1 and 2 are hidden while
  // the progress bar shows.
  const int panelWidths[3] = {450, 50, 50};
  const char* const panelNames[3] = {"statusPanel", "sparePanel1", "sparePanel2"};
  for (int i = 0; i < 3; ++i) {
    auto* panel = new QLabel(statusBar_);
    panel->setObjectName(QLatin1String(panelNames[i]));
    panel->setFixedWidth(panelWidths[i]);
    panel->setFrameStyle(QFrame::Panel | QFrame::Sunken);
    statusBar_->addWidget(panel);
    statusPanels_[i] = panel;
  }
  // In place of panels 1 and 2, which nothing writes, while work takes long.
  progressBar_ = new QProgressBar(statusBar_);
  progressBar_->setObjectName(QStringLiteral("progressBar"));
  progressBar_->setFixedWidth(100);
  // ShowProgress sets a percentage clamped to 100, matching this range.
  progressBar_->setRange(0, 100);
  // Shown by ShowProgress only once a job has run past kProgressDelayMs; FinishJob hides it again.
  progressBar_->hide();
  statusBar_->addWidget(progressBar_);
  rows->addWidget(statusBar_);

  // Created once and reused by every SaveResults, which dereferences it, so this must not be null.
  saveDialog_ = CreateResultSaveDialog(this);
}

}  // namespace tallyscope::ui
