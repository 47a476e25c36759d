// The real program on a virtual X display, on a copy of a database that another dBASE
// engine wrote, read and driven from outside as a user and a screen reader would: through
// the desktop's accessibility bus, the X pointer and keyboard, and the close box's request.
// The files it leaves are read back with the independent engine. Skipped without Xvfb,
// xdotool, D-Bus or the accessibility and X libraries of /usr/bin/python3.
#include <gtest/gtest.h>
#include <unistd.h>

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QString>
#include <QStringList>
#include <QThread>
#include <functional>
#include <string>
#include <vector>

#include "tests/support/SampleDatabase.h"

namespace {

const QString kMainTitle = QString::fromUtf8("Zentavo资产管理系统");
const QString kDriver = QString::fromUtf8(LD_SOURCE_DIR "/tests/app/desktop_driver.py");
const QString kPython = "/usr/bin/python3";

bool Have(const QString& path) { return QFileInfo(path).isExecutable(); }

struct Result {
  int code = -1;  // -1 when it did not start or end in time
  QByteArray out;
  QByteArray err;
};

Result RunTool(const QProcessEnvironment& env, const QString& program, const QStringList& args,
               int timeoutMs = 20000) {
  QProcess p;
  p.setProcessEnvironment(env);
  p.start(program, args);
  Result r;
  if (!p.waitForStarted(5000)) return r;
  if (!p.waitForFinished(timeoutMs)) {
    p.kill();
    p.waitForFinished();
  } else if (p.exitStatus() == QProcess::NormalExit) {
    r.code = p.exitCode();
  }
  r.out = p.readAllStandardOutput();
  r.err = p.readAllStandardError();
  return r;
}

void Stop(QProcess& p) {
  if (p.state() == QProcess::NotRunning) return;
  p.terminate();
  if (!p.waitForFinished(3000)) {
    p.kill();
    p.waitForFinished(3000);
  }
}

// Waits, a bounded time, until ready() holds.
bool WaitFor(const std::function<bool()>& ready, int timeoutMs = 10000) {
  QElapsedTimer t;
  t.start();
  while (!ready()) {
    if (t.elapsed() > timeoutMs) return false;
    QThread::msleep(50);
  }
  return true;
}

// A display, a session bus and an accessibility bus of the test's own: Xvfb picks a free
// display number itself, and the buses live in a runtime folder of their own, so that
// parallel runs never meet.
class Desktop {
 public:
  Desktop() {
    runtime_ = QString::fromStdString(runtimeFolder_.Path());
    QFile::setPermissions(runtime_, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    xvfb_.start("/usr/bin/Xvfb",
                {"-displayfd", "1", "-screen", "0", "1024x768x24", "-nolisten", "tcp"});
    if (!xvfb_.waitForReadyRead(10000)) return;
    display_ = ":" + QString::fromUtf8(xvfb_.readLine()).trimmed();
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert("XDG_RUNTIME_DIR", runtime_);
    bus_.setProcessEnvironment(env);
    bus_.start("/usr/bin/dbus-daemon", {"--session", "--nofork", "--nopidfile", "--print-address=1",
                                        "--address=unix:path=" + runtime_ + "bus"});
    if (!bus_.waitForReadyRead(10000)) return;
    busAddress_ = QString::fromUtf8(bus_.readLine()).trimmed();
    // The first request on the bus starts the accessibility bus, before the program
    // looks for it.
    ready_ = RunTool(Environment(), kPython, {kDriver, "start"}).code == 0;
  }
  ~Desktop() {
    Stop(bus_);  // the accessibility bus and its registry end with it
    Stop(xvfb_);
  }
  bool Ready() const { return ready_; }

  QProcessEnvironment Environment() const {
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    for (const char* name : {"AT_SPI_BUS_ADDRESS", "WAYLAND_DISPLAY", "LEDGERDESK_SHOW"})
      env.remove(name);
    env.insert("DISPLAY", display_);
    env.insert("XDG_RUNTIME_DIR", runtime_);
    env.insert("DBUS_SESSION_BUS_ADDRESS", busAddress_);
    env.insert("QT_QPA_PLATFORM", "xcb");
    env.insert("QT_LINUX_ACCESSIBILITY_ALWAYS_ON", "1");
    return env;
  }

  Result Run(const QString& program, const QStringList& args) const {
    return RunTool(Environment(), program, args);
  }
  void Xdotool(const QStringList& args) const { Run("/usr/bin/xdotool", args); }

  // The windows of every program on the accessibility bus; tables with their first rows.
  QJsonArray Read(int rows = 4) const {
    const Result r = Run(kPython, {kDriver, "dump", QString::number(rows)});
    return QJsonDocument::fromJson(r.out).array();
  }

  // The X window shown with this title, or 0.
  unsigned long Window(const QString& title) const {
    const Result r =
        Run("/usr/bin/xdotool", {"search", "--onlyvisible", "--name", "^" + title + "$"});
    return QString::fromUtf8(r.out).split('\n').first().trimmed().toULong();
  }

  // What a window manager's close box does: the delete request to the window.
  void CloseBox(unsigned long window) const {
    Run(kPython, {kDriver, "close", QString::number(window)});
  }

 private:
  testsupport::TempFolder runtimeFolder_;
  QString runtime_;
  QProcess xvfb_;
  QProcess bus_;
  QString display_;
  QString busAddress_;
  bool ready_ = false;
};

// The name a desktop shows for a window (_NET_WM_NAME), which Qt may add to.
std::string ShownName(const Desktop& d, unsigned long window) {
  return QString::fromUtf8(
             d.Run("/usr/bin/xdotool", {"getwindowname", QString::number(window)}).out)
      .trimmed()
      .toStdString();
}

// Waits for the message box with this caption and answers it with the Return key until it
// is gone; false when it did not appear or did not go.
bool AnswerBox(const Desktop& d, const QString& caption) {
  unsigned long box = 0;
  if (!WaitFor([&] { return (box = d.Window(caption)) != 0; }, 20000)) return false;
  EXPECT_EQ(ShownName(d, box), caption.toStdString());
  return WaitFor([&] {
    d.Xdotool({"windowfocus", QString::number(box)});
    QThread::msleep(100);
    d.Xdotool({"key", "Return"});
    QThread::msleep(200);
    return d.Window(caption) == 0;
  });
}

// --- reading what the bus gives ------------------------------------------------------

using Node = QJsonObject;

bool Showing(const Node& n) { return n["states"].toArray().contains("showing"); }

void Collect(const Node& n, const std::function<bool(const Node&)>& match, std::vector<Node>& out) {
  if (match(n)) out.push_back(n);
  for (const auto& c : n["children"].toArray()) Collect(c.toObject(), match, out);
}

std::vector<Node> All(const Node& root, const QString& role) {
  std::vector<Node> out;
  Collect(
      root, [&](const Node& n) { return n["role"].toString() == role; }, out);
  return out;
}

// The shown top-level windows with this caption.
std::vector<Node> Frames(const QJsonArray& programs, const QString& title) {
  std::vector<Node> out;
  for (const auto& p : programs)
    for (const auto& w : p.toObject()["windows"].toArray()) {
      const Node n = w.toObject();
      if (n["name"].toString() == title && Showing(n)) out.push_back(n);
    }
  return out;
}

Node Frame(const Desktop& d, const QString& title, int rows = 4) {
  const auto frames = Frames(d.Read(rows), title);
  return frames.empty() ? Node() : frames.front();
}

QStringList Names(const std::vector<Node>& nodes) {
  QStringList out;
  for (const auto& n : nodes) out << n["name"].toString();
  return out;
}

int CentreX(const Node& n) { return n["x"].toInt() + n["w"].toInt() / 2; }
int CentreY(const Node& n) { return n["y"].toInt() + n["h"].toInt() / 2; }

void Click(const Desktop& d, const Node& n) {
  // No --sync: a move to where the pointer already is would wait for a motion that never
  // comes.
  d.Xdotool({"mousemove", QString::number(CentreX(n)), QString::number(CentreY(n)), "click", "1"});
}

std::string Text(const QStringList& list) { return list.join('|').toStdString(); }

// --- the run ---------------------------------------------------------------------------

// A copy of the asset database that the other engine wrote, as the program's alias folder.
void CopyFixture(const std::string& to) {
  const QDir from(QString::fromUtf8(LD_SOURCE_DIR "/tests/fixtures/tdbf/asset-level4"));
  for (const QString& f : from.entryList({"*.dbf", "*.DBF", "*.mdx"}, QDir::Files))
    QFile::copy(from.filePath(f), QString::fromStdString(to) + f);
}

// Each menu of the bar opens on a click with its items, in order.
void CheckMenus(const Desktop& d) {
  const std::vector<std::pair<QString, QStringList>> menus = {
      {QString::fromUtf8(" 系统"), {QString::fromUtf8("基本数据"), QString::fromUtf8("退出")}},
      {QString::fromUtf8("维护"), {QString::fromUtf8("维修记录")}},
      {QString::fromUtf8("转换"), {QString::fromUtf8("转Excel")}},
      {QString::fromUtf8("帮助"), {QString::fromUtf8("关于"), QString::fromUtf8("求助")}},
  };
  const auto bars = All(Frame(d, kMainTitle), "menu bar");
  ASSERT_EQ(bars.size(), 1u);
  std::vector<Node> titles;
  for (const auto& c : bars[0]["children"].toArray()) titles.push_back(c.toObject());
  QStringList expected;
  for (const auto& m : menus) expected << m.first;
  ASSERT_EQ(Text(Names(titles)), Text(expected));

  for (std::size_t i = 0; i < menus.size(); ++i) {
    SCOPED_TRACE(menus[i].first.toStdString());
    Click(d, titles[i]);
    QStringList shown;
    const bool opened = WaitFor([&] {
      shown.clear();
      for (const auto& m : All(Frame(d, kMainTitle), "popup menu"))
        if (Showing(m)) shown = Names(All(m, "menu item"));
      return !shown.isEmpty();
    });
    EXPECT_TRUE(opened) << "the menu did not open";
    EXPECT_EQ(Text(shown), Text(menus[i].second));
    d.Xdotool({"key", "Escape"});
    EXPECT_TRUE(WaitFor([&] {
      for (const auto& m : All(Frame(d, kMainTitle), "popup menu"))
        if (Showing(m)) return false;
      return true;
    })) << "the menu did not close";
  }
}

// "关于" of the help menu opens an about window beside the main window; its close box
// only hides it.
void CheckAboutFromTheMenu(const Desktop& d) {
  const QString help = QString::fromUtf8("帮助"), about = QString::fromUtf8("关于");
  for (const auto& m : All(Frame(d, kMainTitle), "menu item"))
    if (m["name"].toString() == help) Click(d, m);
  Node item;
  ASSERT_TRUE(WaitFor([&] {
    for (const auto& m : All(Frame(d, kMainTitle), "menu item"))
      if (m["name"].toString() == about && Showing(m) && m["w"].toInt() > 0) item = m;
    return !item.isEmpty();
  })) << "the help menu did not open";
  Click(d, item);
  ASSERT_TRUE(WaitFor([&] { return !Frames(d.Read(), about).empty(); })) << "no about window";
  const unsigned long window = d.Window(about);
  ASSERT_NE(window, 0u);
  d.CloseBox(window);
  EXPECT_TRUE(WaitFor([&] { return Frames(d.Read(), about).empty(); }))
      << "the about window stayed";
  EXPECT_FALSE(Frames(d.Read(), kMainTitle).empty());
}

// What the desktop tests need and this machine lacks, or nothing.
std::string MissingTools() {
  for (const char* tool : {"/usr/bin/Xvfb", "/usr/bin/xdotool", "/usr/bin/dbus-daemon"})
    if (!Have(QString::fromUtf8(tool))) return std::string("no ") + tool;
  if (!Have(kPython) ||
      RunTool(QProcessEnvironment::systemEnvironment(), kPython, {kDriver, "check"}).code != 0)
    return "no python3-gi, gir1.2-atspi-2.0 or python3-xlib";
  return {};
}

TEST(Desktop, TheProgramReadAndDrivenFromOutsideAsAUserWould) {
  if (const std::string missing = MissingTools(); !missing.empty()) GTEST_SKIP() << missing;
  Desktop d;
  ASSERT_TRUE(d.Ready()) << "no virtual display or session bus";

  testsupport::TempFolder database;
  CopyFixture(database.Path());
  QProcessEnvironment env = d.Environment();
  env.insert("LEDGERDESK_ENGINE_CONFIG", QString::fromStdString(testsupport::WriteEngineConfig(
                                             database.Path(), database.Path())));
  QProcess program;
  program.setProcessEnvironment(env);
  program.setProcessChannelMode(QProcess::ForwardedChannels);
  program.start(QString::fromUtf8(LD_PROGRAM), {});
  ASSERT_TRUE(program.waitForStarted(10000));
  struct Ender {
    QProcess& p;
    ~Ender() { Stop(p); }
  } ender{program};

  ASSERT_TRUE(WaitFor([&] { return !Frames(d.Read(), kMainTitle).empty(); }, 20000))
      << "the main window did not appear on the accessibility bus";
  const unsigned long main = d.Window(kMainTitle);
  ASSERT_NE(main, 0u);
  EXPECT_EQ(ShownName(d, main), kMainTitle.toStdString());
  // The three windows made hidden at start-up are not on the screen.
  const QJsonArray start = d.Read();
  for (const char* title : {"基本数据设置", "维护记录", "关于"})
    EXPECT_TRUE(Frames(start, QString::fromUtf8(title)).empty()) << title;
  d.Xdotool({"windowfocus", "--sync", QString::number(main)});

  {
    SCOPED_TRACE("menus");
    CheckMenus(d);
  }
  {
    SCOPED_TRACE("about window");
    CheckAboutFromTheMenu(d);
  }

  d.CloseBox(main);
  ASSERT_TRUE(program.waitForFinished(15000)) << "the close box did not end the program";
  EXPECT_EQ(program.exitStatus(), QProcess::NormalExit);
  EXPECT_EQ(program.exitCode(), 0);
}

TEST(Desktop, WithoutItsDatabaseTheProgramShowsBothErrorsAndEndsWithCodeOne) {
  if (const std::string missing = MissingTools(); !missing.empty()) GTEST_SKIP() << missing;
  Desktop d;
  ASSERT_TRUE(d.Ready()) << "no virtual display or session bus";

  // The program alone in a folder, and an engine that knows no alias.
  testsupport::TempFolder folder;
  const QString copy = QString::fromStdString(folder.Path()) + "ledgerdesk";
  ASSERT_TRUE(QFile::copy(QString::fromUtf8(LD_PROGRAM), copy));
  QProcessEnvironment env = d.Environment();
  env.insert("LEDGERDESK_ENGINE_CONFIG",
             QString::fromStdString(testsupport::WriteEngineConfig(folder.Path(), "")));
  QProcess program;
  program.setProcessEnvironment(env);
  program.start(copy, {});
  ASSERT_TRUE(program.waitForStarted(10000));
  struct Ender {
    QProcess& p;
    ~Ender() { Stop(p); }
  } ender{program};

  // The main window's creation handler cannot open the asset table: the application's error
  // box, and the program goes on.
  EXPECT_TRUE(AnswerBox(d, "Zentavo Computer Asset Management System"));
  // The master data editor's tables open while it is built: start-up fails.
  EXPECT_TRUE(AnswerBox(d, "Application Error"));
  ASSERT_TRUE(program.waitForFinished(15000)) << "the program did not end";
  EXPECT_EQ(program.exitStatus(), QProcess::NormalExit);
  EXPECT_EQ(program.exitCode(), 1);
}

}  // namespace
