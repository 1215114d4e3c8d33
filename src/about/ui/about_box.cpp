/*
 * Builds the about dialog: the program icon beside a rich-text label with title, version and
 * description, and an OK button centred below it that accepts the dialog. The layouts are nested,
 * and the size is fixed to their hint at the end.
 */
#include "about/ui/about_box.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

#include "tallyscope_version.h"
#include "widgets/program_resources.h"
#include "widgets/song_font.h"

namespace tallyscope::ui {

AboutBox::AboutBox(QWidget* parent) : QDialog(parent) {
  setObjectName(QStringLiteral("aboutBox"));
  setWindowTitle(tr("关于"));
  // Not modal, so the box can stay open beside the main window.
  setModal(false);
  setFont(SongFont());

  auto* picture = new QLabel;
  picture->setPixmap(ProgramIcon().pixmap(64, 64));
  picture->setAlignment(Qt::AlignTop);

  // The version is filled into the first translated string by arg; the second string is appended
  // afterwards, so each is translated on its own.
  auto* text = new QLabel(
      tr("<b>%1</b><br>版本 %2<br><br>")
          .arg(QLatin1String(tallyscope::kVersionTitle), QLatin1String(tallyscope::kVersion)) +
      tr("磁盘与文件夹的离线目录。<br>"
         "为光盘、硬盘分区或任意文件夹建立目录（KT 和 KL 文件），<br>"
         "不插入介质也能浏览其中的文件夹，并按名称查找文件。<br><br>"
         "Tallyscope team"));
  text->setObjectName(QStringLiteral("aboutText"));
  text->setTextFormat(Qt::RichText);

  auto* okButton = new QPushButton(tr("确定"));
  okButton->setObjectName(QStringLiteral("okButton"));
  okButton->setDefault(true);
  connect(okButton, &QPushButton::clicked, this, &QDialog::accept);

  auto* top = new QHBoxLayout;
  top->addWidget(picture);
  top->addSpacing(12);
  top->addWidget(text, 1);
  auto* buttons = new QHBoxLayout;
  // Stretches on both sides keep the button centred.
  buttons->addStretch(1);
  buttons->addWidget(okButton);
  buttons->addStretch(1);
  auto* layout = new QVBoxLayout(this);
  layout->addLayout(top);
  layout->addSpacing(8);
  layout->addLayout(buttons);
  // Must follow the layout, since sizeHint depends on it; the user cannot resize the box
  // afterwards.
  setFixedSize(sizeHint());
}

}  // namespace tallyscope::ui
