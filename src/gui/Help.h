#pragma once
// The program's help: HTML pages shown by the desktop's browser, one page
// per window, with F1 and Shift+F1 (context help) in every window.

#include <QObject>
#include <QString>

#include <span>
#include <string_view>

QT_BEGIN_NAMESPACE
class QWidget;
QT_END_NAMESPACE

namespace qor32 {

// The folder of the help pages: installed beside the program, or in the
// source tree for a build that was not installed. Empty when there is none.
QString HelpDirectory();

// The first help page; empty when there is none.
QString HelpPagePath();

// Opens the first help page. Without help pages nothing happens.
bool OpenHelpTopics();

// Which page tells about which window, by the window's class.
struct HelpPageOfWindow {
  std::string_view windowClass;  // without the namespace
  std::string_view page;         // a file in the help folder
};
std::span<const HelpPageOfWindow> HelpPagesOfWindows();

// The page of a widget: that of the nearest window class (the widget, its
// parents, each with its base classes) that has one; "index.html" else.
QString HelpPageFor(const QWidget* widget);

// Opens the page of the widget's window; the first page when the page is
// missing.
bool OpenHelpFor(const QWidget* widget);

// Shift+F1: the next click on a window opens its page.
void EnterContextHelp();

// The F1 and Shift+F1 keys of every window of the program, and the click of
// context help. Installed on the application.
class CHelpKeys : public QObject {
  Q_OBJECT

 public:
  using QObject::QObject;

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override;
};

}  // namespace qor32
