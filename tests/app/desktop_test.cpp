// The real program on a virtual X display: its main window appears, and what the close box
// does (the window manager's delete request) ends it with code 0. Skipped without Xvfb,
// xdotool or Python's X library.
#include <gtest/gtest.h>

#include <QFileInfo>
#include <QProcess>
#include <QString>
#include <QStringList>
#include <string>

#include "tests/support/SampleDatabase.h"

namespace {

bool Have(const char* path) { return QFileInfo(QString::fromUtf8(path)).isExecutable(); }

// Sends WM_DELETE_WINDOW to a window, as a window manager's close box does.
const char* kCloseScript = R"(
import sys
from Xlib import X, display, protocol
d = display.Display()
w = d.create_resource_object('window', int(sys.argv[1]))
proto = d.intern_atom('WM_PROTOCOLS')
delete = d.intern_atom('WM_DELETE_WINDOW')
ev = protocol.event.ClientMessage(window=w, client_type=proto, data=(32, [delete, X.CurrentTime, 0, 0, 0]))
w.send_event(ev, event_mask=X.NoEventMask)
d.flush()
)";

class VirtualDisplay {
 public:
  VirtualDisplay() {
    xvfb_.start("/usr/bin/Xvfb",
                {"-displayfd", "1", "-screen", "0", "1024x768x24", "-nolisten", "tcp"});
    if (xvfb_.waitForReadyRead(10000))
      display_ = ":" + QString::fromUtf8(xvfb_.readLine()).trimmed();
  }
  ~VirtualDisplay() {
    xvfb_.terminate();
    if (!xvfb_.waitForFinished(3000)) xvfb_.kill();
    xvfb_.waitForFinished();
  }
  const QString& Name() const { return display_; }
  QProcessEnvironment Environment() const {
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert("DISPLAY", display_);
    env.insert("QT_QPA_PLATFORM", "xcb");
    env.remove("LEDGERDESK_SHOW");
    env.insert("LEDGERDESK_ENGINE_CONFIG",
               QString::fromStdString(testsupport::WriteEngineConfig(sample_.Path(), sample_.Path())));
    return env;
  }

 private:
  QProcess xvfb_;
  QString display_;
  testsupport::TempFolder sample_{true};
};

std::string Tool(const VirtualDisplay& x, const QString& program, const QStringList& args) {
  QProcess p;
  p.setProcessEnvironment(x.Environment());
  p.start(program, args);
  p.waitForFinished(20000);
  return p.readAllStandardOutput().toStdString();
}

TEST(Desktop, TheMainWindowAppearsAloneAndItsCloseBoxEndsTheProgramWithCodeZero) {
  if (!Have("/usr/bin/Xvfb") || !Have("/usr/bin/xdotool") || !Have("/usr/bin/python3"))
    GTEST_SKIP() << "no Xvfb, xdotool or python3";
  QProcess check;
  check.start("/usr/bin/python3", {"-c", "import Xlib"});
  check.waitForFinished();
  if (check.exitCode() != 0) GTEST_SKIP() << "no python3-xlib";
  VirtualDisplay x;
  ASSERT_FALSE(x.Name().isEmpty());

  QProcess program;
  program.setProcessEnvironment(x.Environment());
  program.start(QString::fromUtf8(LD_PROGRAM), {});
  ASSERT_TRUE(program.waitForStarted(10000));
  const std::string id =
      Tool(x, "/usr/bin/xdotool",
           {"search", "--sync", "--onlyvisible", "--name", "Zentavo资产管理系统"});
  ASSERT_FALSE(id.empty()) << "the main window did not appear";
  const QString window = QString::fromStdString(id).split('\n').first().trimmed();
  // The three hidden windows made at start-up are not on the screen.
  for (const char* title : {"基本数据设置", "维护记录", "关于"})
    EXPECT_EQ(Tool(x, "/usr/bin/xdotool", {"search", "--onlyvisible", "--name", title}), "")
        << title;

  Tool(x, "/usr/bin/python3", {"-c", kCloseScript, window});
  ASSERT_TRUE(program.waitForFinished(15000)) << "the program did not end";
  EXPECT_EQ(program.exitStatus(), QProcess::NormalExit);
  EXPECT_EQ(program.exitCode(), 0);
}

}  // namespace
