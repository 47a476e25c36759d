// Where the keyboard goes when a lookup column's list closes, on a real X display: the
// list is a pop-up with a keyboard grab of its own, and the window manager-less display
// moves the X focus by itself, so the offscreen platform cannot show it. The cases run in
// a child run of this program on an Xvfb of its own, driven by xdotool.
#include <QDeadlineTimer>
#include <QElapsedTimer>
#include <QFile>
#include <QListWidget>
#include <QProcess>
#include <functional>

#include "tests/platform/dbctrls/GridSupport.h"

using namespace gridtest;

namespace {

const char* kXvfb = "/usr/bin/Xvfb";
const char* kXdotool = "/usr/bin/xdotool";

void Xdotool(const QStringList& args) {
  QProcess p;
  p.start(kXdotool, args);
  p.waitForFinished(5000);
}

// Runs the event loop until done() holds, at most ms milliseconds.
bool WaitFor(const std::function<bool()>& done, int ms = 3000) {
  QElapsedTimer t;
  t.start();
  while (!done()) {
    if (t.elapsed() > ms) return false;
    QApplication::processEvents(QEventLoop::AllEvents, 20);
  }
  return true;
}

// Lets the display's own focus events arrive, then says whether the keyboard stayed.
bool StaysInside(QWidget* grid) {
  auto inside = [grid] {
    QWidget* f = QApplication::focusWidget();
    return f && (f == grid || grid->isAncestorOf(f));
  };
  WaitFor([] { return false; }, 300);
  return inside();
}

QString FocusName() {
  QWidget* f = QApplication::focusWidget();
  return f ? QString::fromUtf8(f->metaObject()->className()) + " " + f->objectName()
           : QString("nothing");
}

}  // namespace

// The child run: every way of closing the list leaves the keyboard in the grid's editor,
// and the next key goes into the record being edited.
TEST_F(GridTest, DISABLED_OnXTheLookupListClosesBackIntoTheGrid) {
  Make(3, kLookupFields);
  QWidget* window = form_->Widget()->window();
  window->activateWindow();
  ASSERT_TRUE(QTest::qWaitForWindowActive(window));
  QWidget* grid = GridWidget();

  struct Way {
    const char* name;
    std::function<void(QListWidget*)> close;
    bool chooses;
  };
  auto clickAt = [](QPoint p) {
    Xdotool({"mousemove", QString::number(p.x()), QString::number(p.y()), "click", "1"});
  };
  QWidget* other = form_->Find<TControl>("Other")->Widget();
  const std::vector<Way> ways = {
      {"Enter",
       [](QListWidget*) {
         Xdotool({"key", "Down", "Return"});
       },
       true},
      {"click on an entry",
       [&](QListWidget* l) {
         l->scrollToItem(l->item(4));
         clickAt(l->viewport()->mapToGlobal(l->visualItemRect(l->item(4)).center()));
       },
       true},
      {"Escape",
       [](QListWidget*) {
         Xdotool({"key", "Escape"});
       },
       false},
      {"click on another control",
       [&](QListWidget*) { clickAt(other->mapToGlobal(other->rect().center())); }, false},
      {"click on the window's empty part",
       [&](QListWidget*) { clickAt(window->mapToGlobal(QPoint(400, 290))); }, false},
  };
  for (const Way& way : ways) {
    SCOPED_TRACE(way.name);
    Key(Qt::Key_End, Qt::ControlModifier);  // the last record's lookup column
    Key(Qt::Key_End);
    const std::string before = Current("TYPE");
    Xdotool({"key", "F2"});
    ASSERT_TRUE(WaitFor([this] { return Grid()->EditorMode(); }));
    Xdotool({"key", "alt+Down"});
    ASSERT_TRUE(WaitFor([] { return QApplication::activePopupWidget() != nullptr; }));
    auto* list = qobject_cast<QListWidget*>(QApplication::activePopupWidget());
    ASSERT_NE(list, nullptr);
    WaitFor([] { return false; }, 100);  // the grab is the display's
    way.close(list);
    ASSERT_TRUE(WaitFor([] { return QApplication::activePopupWidget() == nullptr; }));
    EXPECT_TRUE(StaysInside(grid)) << "focus on " << FocusName().toStdString();
    EXPECT_TRUE(Grid()->EditorMode());
    if (way.chooses)
      EXPECT_NE(Current("TYPE"), before);
    else
      EXPECT_EQ(Current("TYPE"), before);
    // The next key still reaches the record: Up posts it and moves to the one before.
    const int recordBefore = Table()->RecNo();
    Xdotool({"key", "Up"});
    EXPECT_TRUE(WaitFor([&] { return Table()->RecNo() == recordBefore - 1; }))
        << "focus on " << FocusName().toStdString();
  }
}

// Starts the child run above on an Xvfb of its own (it picks a free display).
TEST(GridPopupFocus, OnARealDisplayTheLookupListGivesTheKeyboardBackToTheGrid) {
  for (const char* tool : {kXvfb, kXdotool})
    if (!QFile::exists(tool)) GTEST_SKIP() << tool << " is missing";
  QProcess xvfb;
  xvfb.start(kXvfb, {"-displayfd", "1", "-screen", "0", "800x600x24", "-nolisten", "tcp"});
  ASSERT_TRUE(xvfb.waitForReadyRead(10000)) << "Xvfb did not start";
  const QString display = ":" + QString::fromUtf8(xvfb.readLine()).trimmed();
  QProcess child;
  QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
  env.remove("WAYLAND_DISPLAY");
  env.insert("DISPLAY", display);
  env.insert("QT_QPA_PLATFORM", "xcb");
  child.setProcessEnvironment(env);
  child.setProcessChannelMode(QProcess::MergedChannels);
  child.start(QCoreApplication::applicationFilePath(),
              {"--gtest_also_run_disabled_tests",
               "--gtest_filter=GridTest.DISABLED_OnXTheLookupListClosesBackIntoTheGrid"});
  const bool ended = child.waitForFinished(60000);
  if (!ended) child.kill(), child.waitForFinished();
  const QString out = QString::fromUtf8(child.readAll());
  xvfb.terminate();
  if (!xvfb.waitForFinished(5000)) xvfb.kill(), xvfb.waitForFinished();
  ASSERT_TRUE(ended) << out.toStdString();
  EXPECT_EQ(child.exitCode(), 0) << out.toStdString();
  EXPECT_TRUE(out.contains("[  PASSED  ] 1 test")) << out.toStdString();
}
