#include "gui/RawDataEdit.h"

#include <QApplication>
#include <QScrollBar>
#include <QTextBlock>
#include <QTextCursor>

namespace qor32 {
namespace {

const QColor kLiveBackground(160, 160, 164);

}  // namespace

CRawDataEdit::CRawDataEdit(QWidget* parent) : QPlainTextEdit(parent) {
  setReadOnly(true);
  setUndoRedoEnabled(false);
  setLineWrapMode(QPlainTextEdit::NoWrap);
  setFont(QFont("Monospace"));
  connect(verticalScrollBar(), &QScrollBar::valueChanged, this, [this] { UpdateBackground(); });
  connect(verticalScrollBar(), &QScrollBar::rangeChanged, this, [this] { UpdateBackground(); });
  UpdateBackground();
}

bool CRawDataEdit::AtEnd() const {
  const QScrollBar* bar = verticalScrollBar();
  return bar->value() >= bar->maximum();
}

void CRawDataEdit::UpdateBackground() {
  const bool live = AtEnd();
  if (live == liveBackground_) return;
  liveBackground_ = live;
  QPalette p = palette();
  p.setColor(QPalette::Base, live ? kLiveBackground : QApplication::palette().color(QPalette::Base));
  setPalette(p);
}

void CRawDataEdit::RemoveFirstLine() {
  QTextBlock first = document()->firstBlock();
  characters_ -= first.length() - 1 + 2;  // the text and its "\r\n"
  QTextCursor cursor(first);
  cursor.select(QTextCursor::BlockUnderCursor);
  if (first.next().isValid()) {
    cursor.movePosition(QTextCursor::NextCharacter, QTextCursor::KeepAnchor);
  }
  cursor.removeSelectedText();
}

bool CRawDataEdit::AppendLine(const QString& line) {
  if (!AtEnd()) return false;
  const int added = static_cast<int>(line.size()) + 2;
  while (characters_ > 0 && characters_ + added > kMaxCharacters) RemoveFirstLine();
  appendPlainText(line);
  characters_ += added;
  verticalScrollBar()->setValue(verticalScrollBar()->maximum());
  return true;
}

void CRawDataEdit::ClearText() {
  clear();
  characters_ = 0;
}

}  // namespace qor32
