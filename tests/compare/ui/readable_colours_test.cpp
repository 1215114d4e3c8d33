// Coloured text in light and dark palettes: the find pane's blue, the
// compare window's state colours and the main window's black all read at
// 4.5:1 or better on their background, and keep the program's own colour
// where it already does. Prints the figures it checks.
#include <gtest/gtest.h>

#include <QApplication>
#include <QPalette>
#include <QTreeView>
#include <cstdio>

#include "browser/ui/main_window.h"
#include "compare/ui/state_marks.h"
#include "find/ui/find_window.h"
#include "find/ui/result_pane.h"
#include "support/widget_parts.h"
#include "widgets/readable_colour.h"

namespace tallyscope {
namespace {

using testing::Part;
using ui::ContrastRatio;

// Checks text contrast by swapping the shared application palette through PaletteScope, building
// the find and main windows inside that scope so they take the palette, and comparing each text
// colour with its background through ContrastRatio. DarkPalette gives the second palette to test:
// white text on near-black Window and Base colours. Each check is also printed, so the figures
// show even when it passes.
QPalette DarkPalette() {
  QPalette dark;
  dark.setColor(QPalette::Window, QColor(0x35, 0x35, 0x35));
  dark.setColor(QPalette::WindowText, Qt::white);
  dark.setColor(QPalette::Base, QColor(0x2a, 0x2a, 0x2a));
  dark.setColor(QPalette::Text, Qt::white);
  return dark;
}

// Saves the application palette when built and puts it back when destroyed, so each pass of the
// palette loop, and any later test, starts from the palette that was current before.
class PaletteScope {
 public:
  explicit PaletteScope(const QPalette& palette) : saved_(QApplication::palette()) {
    QApplication::setPalette(palette);
  }
  ~PaletteScope() { QApplication::setPalette(saved_); }

 private:
  QPalette saved_;
};

TEST(ReadableColoursTest, ReadableOnKeepsAColourThatReadsAndFitsOneThatDoesNot) {
  // Black on white gives the highest ratio the scale allows, so this checks the formula at its top
  // end.
  EXPECT_NEAR(ContrastRatio(Qt::black, Qt::white), 21.0, 1e-9);
  EXPECT_EQ(ui::ReadableOn(Qt::blue, Qt::white), QColor(Qt::blue));
  const QColor grey(0x3c, 0x3c, 0x3c);
  // On this dark grey, pure blue falls below 1.5:1, so ReadableOn has to change it; the checks
  // below require 4.5:1 and blue still above red.
  EXPECT_LT(ContrastRatio(Qt::blue, grey), 1.5);
  const QColor fitted = ui::ReadableOn(Qt::blue, grey);
  EXPECT_GE(ContrastRatio(fitted, grey), 4.5);
  EXPECT_GT(fitted.blue(), fitted.red());  // still blue
  // A translucent colour is judged as laid over the background.
  EXPECT_EQ(ui::ReadableOn(QColor(0, 0, 0, 255), Qt::white), QColor(Qt::black));
  // Opaque black on white is kept as it is, while black at alpha 60 is faint over white and must
  // be adjusted until it reaches 4.5:1.
  EXPECT_GE(ContrastRatio(ui::ReadableOn(QColor(0, 0, 0, 60), Qt::white), Qt::white), 4.5);
}

TEST(ReadableColoursTest, EveryColouredTextReadsInLightAndDarkPalettes) {
  // Taken before any PaletteScope exists, so this is the palette the run already had.
  const QPalette light = QApplication::palette();
  for (const auto& [name, palette] : {std::pair{"light", light}, std::pair{"dark", DarkPalette()}}) {
    SCOPED_TRACE(name);
    PaletteScope scope(palette);
    // Read after the scope is set; StateColour takes no widget, so the state colours are judged
    // against this application Base colour.
    const QColor base = QApplication::palette().color(QPalette::Base);

    // Built inside the scope, so the window and its result pane take the palette that was just
    // set.
    ui::FindWindow find([] { return QString(); }, QString());
    auto* pane = Part<ui::ResultPane>(find, "resultPane");
    const double paneContrast =
        ContrastRatio(pane->palette().color(QPalette::Text), pane->palette().color(QPalette::Base));
    EXPECT_GE(paneContrast, 4.5);
    std::printf("%s: find pane text %s on %s: %.2f:1\n", name,
                qPrintable(pane->palette().color(QPalette::Text).name()),
                qPrintable(pane->palette().color(QPalette::Base).name()), paneContrast);

    const QColor cutMark = pane->CutMarkColour();
    const double cutMarkContrast = ContrastRatio(cutMark, pane->palette().color(QPalette::Base));
    EXPECT_GE(cutMarkContrast, 4.5);
    // The placeholder colour is printed as HexArgb so its alpha shows beside the cut mark's
    // figures.
    std::printf("%s: find pane cut mark %s (placeholder %s): %.2f:1\n", name, qPrintable(cutMark.name()),
                qPrintable(pane->palette().color(QPalette::PlaceholderText).name(QColor::HexArgb)),
                cutMarkContrast);

    ui::MainWindow main;
    auto* tree = Part<QTreeView>(main, "folderTree");
    const double treeContrast =
        ContrastRatio(tree->palette().color(QPalette::Text), tree->palette().color(QPalette::Base));
    EXPECT_GE(treeContrast, 4.5);
    std::printf("%s: folder tree text %s: %.2f:1\n", name,
                qPrintable(tree->palette().color(QPalette::Text).name()), treeContrast);
    auto* entries = Part<QTreeView>(main, "entryDetailsView");
    const double entryContrast =
        ContrastRatio(entries->palette().color(QPalette::Text), entries->palette().color(QPalette::Base));
    EXPECT_GE(entryContrast, 4.5);
    std::printf("%s: entry list text %s: %.2f:1\n", name,
                qPrintable(entries->palette().color(QPalette::Text).name()), entryContrast);

    for (const EntryState state : {EntryState::Added, EntryState::Removed, EntryState::Changed}) {
      const QColor colour = ui::StateColour(state);
      // The state's word goes into the failure message to name the state that failed.
      EXPECT_GE(ContrastRatio(colour, base), 4.5) << ui::StateWord(state).toStdString();
      std::printf("%s: state %s %s (own %s) on %s: %.2f:1\n", name,
                  qPrintable(ui::StateWord(state)), qPrintable(colour.name()),
                  qPrintable(ui::StateBaseColour(state).name()), qPrintable(base.name()),
                  ContrastRatio(colour, base));
      // Readable without colour too: the sign and the word.
      EXPECT_FALSE(ui::StateText(state).isEmpty());
    }
  }
}

}  // namespace
}  // namespace tallyscope
