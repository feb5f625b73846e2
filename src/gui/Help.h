#pragma once
// The program's help: HTML pages shown in a help window of the program's own
// (no browser needed), one page per window, with F1 and Shift+F1 (context
// help) in every window.

#include <QObject>
#include <QPointer>
#include <QString>
#include <QWidget>

#include <span>
#include <string_view>

QT_BEGIN_NAMESPACE
class QAction;
class QTextBrowser;
QT_END_NAMESPACE

namespace qor32 {

// The folder of the help pages: installed beside the program, or in the
// source tree for a build that was not installed. Empty when there is none.
QString HelpDirectory();

// The first help page; empty when there is none.
QString HelpPagePath();

// Which page tells about which window, by the window's class.
struct HelpPageOfWindow {
  std::string_view windowClass;  // without the namespace
  std::string_view page;         // a file in the help folder
};
std::span<const HelpPageOfWindow> HelpPagesOfWindows();

// The page of a widget: that of the nearest window class (the widget, its
// parents, each with its base classes) that has one; "index.html" else.
QString HelpPageFor(const QWidget* widget);

// The help window: the pages in a browser of their own, with back, forward
// and the contents. A page that is not there, or a help folder that is not
// installed, is said in the window itself.
class CHelpWindow : public QWidget {
  Q_OBJECT

 public:
  explicit CHelpWindow(QWidget* parent = nullptr);

  // Shows a page of the help folder ("timing.html", or with "#anchor").
  void ShowPage(const QString& page);
  QTextBrowser* Browser() const { return browser_; }
  // The page asked for last, and whether it was missing.
  const QString& Page() const { return page_; }
  bool PageMissing() const { return missing_; }
  QAction* BackAction() const { return back_; }
  QAction* ForwardAction() const { return forward_; }

 private:
  void ShowMissing(const QString& why);

  QTextBrowser* browser_ = nullptr;
  QAction* back_ = nullptr;
  QAction* forward_ = nullptr;
  QString page_;
  bool missing_ = false;
};

// Opens the help window on a page, over the window that asked: a modal
// dialog keeps the help window usable only as its own child, so it is
// moved there. Returns the window.
CHelpWindow* ShowHelpPage(const QString& page, QWidget* asker);
// The help window, when one is open; null else.
CHelpWindow* OpenHelpWindow();
// Closes it (the main window's end).
void CloseHelpWindow();

// Opens the first help page.
CHelpWindow* OpenHelpTopics();
// Opens the page of the widget's window.
CHelpWindow* OpenHelpFor(QWidget* widget);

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
