// The result pane on lines too long to lay out whole: shown cut, edited and
// copied without losing what is not shown.
#include "find/ui/result_pane.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QClipboard>
#include <QFontMetrics>
#include <QTest>
#include <memory>
#include <string>

#include "catalog/encoding.h"
#include "find/line_index.h"

namespace {

using tallyscope::LineIndex;
using tallyscope::PaneLines;
using tallyscope::TextEncoding;

PaneLines LinesOf(const std::string& text) {
  auto bytes = std::make_shared<const std::string>(text);
  return PaneLines(bytes, std::make_shared<const LineIndex>(LineIndex::Of(*bytes)));
}

std::string Line(const ResultPane& pane, size_t line) { return std::string(pane.lines().Line(line)); }

class LongLineTest : public ::testing::Test {
 protected:
  void SetUp() override {
    pane_.resize(500, 200);
    pane_.show();
    pane_.setFocus();
  }
  void Load(const std::string& text, TextEncoding encoding = TextEncoding::Utf8) {
    (void)pane_.setLines(LinesOf(text), encoding);
    pane_.repaint();
  }
  void Key(Qt::Key key, Qt::KeyboardModifiers modifiers = Qt::NoModifier) {
    QTest::keyClick(&pane_, key, modifiers);
  }
  ResultPane pane_;
};

const std::string kLong = std::string(100000, 'a') + "END";

TEST_F(LongLineTest, TypingInALongLineKeepsItsRest) {
  Load(kLong + "\r\nnext");
  Key(Qt::Key_Home, Qt::ControlModifier);
  for (int k = 0; k < 3; ++k) Key(Qt::Key_Right);
  QTest::keyClicks(&pane_, QStringLiteral("XY"));
  EXPECT_EQ(Line(pane_, 0), "aaaXY" + kLong.substr(3));
  EXPECT_EQ(Line(pane_, 1), "next");
}

TEST_F(LongLineTest, JoiningLinesAtTheCutKeepsTheRest) {
  // Backspace at the start of the next line, and Delete at the end of the
  // long line (which is where its cut is shown).
  for (const bool backspace : {true, false}) {
    SCOPED_TRACE(backspace ? "backspace" : "delete");
    Load(kLong + "\r\nnext");
    Key(Qt::Key_Home, Qt::ControlModifier);
    if (backspace) {
      Key(Qt::Key_Down);
      Key(Qt::Key_Home);
      Key(Qt::Key_Backspace);
    } else {
      Key(Qt::Key_End);
      EXPECT_EQ(pane_.caretPosition().x(), int(ResultPane::kMaxShownBytes));
      Key(Qt::Key_Delete);
    }
    ASSERT_EQ(pane_.lineCount(), 1);
    EXPECT_EQ(Line(pane_, 0), kLong + "next");
  }
}

TEST_F(LongLineTest, SelectingAllCopiesWholeLines) {
  Load("first\r\n" + kLong + "\r\nlast");
  Key(Qt::Key_A, Qt::ControlModifier);
  EXPECT_EQ(pane_.selectedText().toStdString(), "first\n" + kLong + "\nlast");
  // A selection that ends before the cut copies what it covers.
  Key(Qt::Key_Home, Qt::ControlModifier);
  Key(Qt::Key_Down);
  for (int k = 0; k < 4; ++k) Key(Qt::Key_Right, Qt::ShiftModifier);
  EXPECT_EQ(pane_.selectedText(), QStringLiteral("aaaa"));
}

TEST_F(LongLineTest, CutFallsBetweenCharactersOfTheEncoding) {
  // Two bytes a character: the cut must not split one, nor must an edit.
  std::string gb;
  for (int k = 0; k < 6000; ++k) gb += "\xd6\xd0";  // 中
  gb += "\xce\xc4";                                   // 文
  Load(gb, TextEncoding::Gb18030);
  Key(Qt::Key_Home, Qt::ControlModifier);
  Key(Qt::Key_Right);
  QTest::keyClicks(&pane_, QStringLiteral("x"));
  EXPECT_EQ(Line(pane_, 0), "\xd6\xd0x" + gb.substr(2));
  Key(Qt::Key_End);
  EXPECT_EQ(pane_.caretPosition().x(), int(ResultPane::kMaxShownBytes / 2));
}

TEST_F(LongLineTest, ClickPutsTheCaretAtTheNearestColumn) {
  Load("abcdefghij\r\n" + kLong);
  const QFontMetrics metrics(pane_.font());
  const int lineHeight = metrics.height();
  for (const int column : {0, 1, 4, 10}) {
    const int x = 2 + metrics.horizontalAdvance(QStringLiteral("abcdefghij").left(column));
    QTest::mouseClick(pane_.viewport(), Qt::LeftButton, {}, QPoint(x, lineHeight / 2));
    EXPECT_EQ(pane_.caretPosition(), QPoint(column, 0)) << column;
  }
  // Far right of a long line: the caret stays within what is shown.
  QTest::mouseClick(pane_.viewport(), Qt::LeftButton, {}, QPoint(490, lineHeight + lineHeight / 2));
  EXPECT_EQ(pane_.caretPosition().y(), 1);
  EXPECT_LE(pane_.caretPosition().x(), int(ResultPane::kMaxShownBytes));
  EXPECT_EQ(pane_.lineText(1).toStdString(), kLong);
}

}  // namespace
