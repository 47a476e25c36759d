// The real program on a virtual X display, on a copy of a database that another dBASE
// engine wrote, read and driven from outside as a user and a screen reader would: through
// the desktop's accessibility bus, the X pointer and keyboard, and the close box's request.
// The files it leaves are read back with the independent engine, or with Python's dbfread
// where that is not built. Skipped without Xvfb, xdotool, D-Bus or the accessibility and X
// libraries of /usr/bin/python3.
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

// --- the asset grid --------------------------------------------------------------------

const QString kHistoryTitle = QString::fromUtf8("维护记录");

struct Grid {
  bool found = false;
  int rows = 0;
  QStringList titles;
  std::vector<std::vector<Node>> cells;  // the rows read, each with every column

  QString At(int row, int column) const {
    return row >= 0 && row < static_cast<int>(cells.size()) ? cells[row][column]["name"].toString()
                                                            : QString();
  }
  // The current cell, or (-1, -1).
  std::pair<int, int> Current() const {
    for (std::size_t r = 0; r < cells.size(); ++r)
      for (std::size_t c = 0; c < cells[r].size(); ++c)
        if (cells[r][c]["states"].toArray().contains("selected"))
          return {static_cast<int>(r), static_cast<int>(c)};
    return {-1, -1};
  }
  // The row whose column shows text, or -1.
  int Find(int column, const QString& text) const {
    for (std::size_t r = 0; r < cells.size(); ++r)
      if (At(static_cast<int>(r), column) == text) return static_cast<int>(r);
    return -1;
  }
  QStringList Row(int row) const {
    QStringList out;
    for (const auto& c : cells.at(row)) out << c["name"].toString();
    return out;
  }
};

Grid GridOf(const Node& frame) {
  Grid g;
  const auto tables = All(frame, "table");
  if (tables.empty()) return g;
  const QJsonObject t = tables.front()["table"].toObject();
  g.found = true;
  g.rows = t["rows"].toInt();
  for (const auto& title : t["titles"].toArray()) g.titles << title.toString();
  for (const auto& row : t["cells"].toArray()) {
    std::vector<Node> cells;
    for (const auto& c : row.toArray()) cells.push_back(c.toObject());
    g.cells.push_back(cells);
  }
  return g;
}

Grid MainGrid(const Desktop& d) { return GridOf(Frame(d, kMainTitle, 30)); }

// A button of the main window's navigator, by its name on the bus.
Node NavigatorButton(const Desktop& d, const char* name) {
  for (const auto& b : All(Frame(d, kMainTitle), "push button"))
    if (b["name"].toString() == QString::fromUtf8(name)) return b;
  return Node();
}

bool Sensitive(const Node& n) { return n["states"].toArray().contains("sensitive"); }

// Waits until the grid's current cell is at this column (and row, unless -1).
bool WaitForCurrent(const Desktop& d, int row, int column, Grid* out = nullptr) {
  return WaitFor([&] {
    const Grid g = MainGrid(d);
    const auto at = g.Current();
    if (out) *out = g;
    return at.second == column && (row < 0 || at.first == row);
  });
}

// The titles and the first rows, with the lookup columns (type, department, employee,
// vendor) showing their master tables' texts; rows in the order of the type index.
void CheckGrid(const Desktop& d) {
  const QStringList titles =
      QString::fromUtf8("类型|资产号|名称|部门|员工|地点|购买日期|状态|供应商名称|描述说明|价格")
          .split('|');
  Grid g;
  ASSERT_TRUE(WaitFor([&] { return (g = MainGrid(d)).rows >= 3; })) << "no asset grid on the bus";
  EXPECT_EQ(Text(g.titles), Text(titles));
  ASSERT_EQ(g.cells.front().size(), 11u);
  // The purchase date is left out: its shape is the date format's.
  const std::vector<QStringList> first = {
      QString::fromUtf8(
          "笔记本|A0006|ThinkPad|销售部|张强|外借||闲置|联想集团|X1 Carbon 第8代|9999")
          .split('|'),
      QString::fromUtf8("笔记本|A0010|笔记本电脑|技术部|赵磊|三楼||在用|华为技术|MateBook 14|6299")
          .split('|'),
      QString::fromUtf8(
          "笔记本|A0019|销售笔记本|销售部|张强|一楼||维修|戴尔中国|Latitude 5420|7450")
          .split('|'),
  };
  for (int r = 0; r < 3; ++r) {
    QStringList row = g.Row(r);
    EXPECT_FALSE(row[6].isEmpty()) << "row " << r << " has no purchase date";
    row[6].clear();
    EXPECT_EQ(Text(row), Text(first[r])) << "row " << r;
  }
  EXPECT_EQ(g.Current(), std::make_pair(0, 0));
}

// A record appended from the keyboard (Down on the last record), typed cell by cell, its
// type chosen from the lookup column's list, posted with the navigator; the grid then shows
// it in its place in the type index, still the current record.
// The visible X windows of a process: a pop-up list is one of them, though the bus only
// reaches pop-ups through their menus.
int WindowCount(const Desktop& d, qint64 pid) {
  const Result r =
      d.Run("/usr/bin/xdotool", {"search", "--onlyvisible", "--pid", QString::number(pid)});
  return static_cast<int>(QString::fromUtf8(r.out).split('\n', Qt::SkipEmptyParts).size());
}

const QString kServer = QString::fromUtf8("服务器");

void AppendFromTheKeyboard(const Desktop& d, qint64 pid) {
  Grid g = MainGrid(d);
  ASSERT_GE(g.rows, 3);
  Click(d, g.cells[0][1]);
  ASSERT_TRUE(WaitForCurrent(d, 0, 1)) << "a click did not make the cell current";
  d.Xdotool({"key", "ctrl+End"});
  ASSERT_TRUE(WaitFor([&] { return MainGrid(d).Current().first > 0; })) << "Ctrl+End did not move";
  d.Xdotool({"key", "Down"});
  ASSERT_TRUE(WaitFor([&] {
    g = MainGrid(d);
    const int row = g.Current().first;
    return row >= 0 && g.At(row, 1).isEmpty() && Sensitive(NavigatorButton(d, "Post edit"));
  })) << "Down on the last record appended nothing";

  // Plain ASCII: what xdotool types beyond the keyboard's own keys can lose characters.
  d.Xdotool({"type", "E2E01"});
  d.Xdotool({"key", "Tab"});
  d.Xdotool({"type", "E2E test"});
  d.Xdotool({"key", "Tab"});
  ASSERT_TRUE(WaitForCurrent(d, -1, 3, &g));
  EXPECT_EQ(Text(g.Row(g.Current().first).mid(1, 2)), "E2E01|E2E test");

  // The type: a lookup column, chosen from its list.
  d.Xdotool({"key", "shift+Tab", "shift+Tab", "shift+Tab"});
  ASSERT_TRUE(WaitForCurrent(d, -1, 0));
  const int windows = WindowCount(d, pid);
  d.Xdotool({"key", "F2", "alt+Down"});
  ASSERT_TRUE(WaitFor([&] { return WindowCount(d, pid) > windows; })) << "no lookup list";
  // The list holds the types in the file's order: 计算机 显示器 打印机 网络设备 服务器 ...
  d.Xdotool({"key", "Home", "Down", "Down", "Down", "Down", "Return"});
  ASSERT_TRUE(WaitFor([&] {
    g = MainGrid(d);
    return g.At(g.Current().first, 0) == kServer;
  })) << "the chosen type did not show";

  d.Xdotool({"key", "Tab", "Tab", "Tab", "Tab", "Tab", "Tab", "Tab", "Tab", "Tab", "Tab"});
  ASSERT_TRUE(WaitForCurrent(d, -1, 10)) << "Tab did not go on to the price";
  // The cell reads its editor's text: once it shows the price, nothing typed is still on
  // its way, and Post writes the editor's text into the field.
  d.Xdotool({"type", "1234.5"});
  ASSERT_TRUE(WaitFor([&] {
    g = MainGrid(d);
    return g.Current().second == 10 && g.At(g.Current().first, 10) == "1234.5";
  })) << "the price did not show in its cell";
  ASSERT_EQ(g.At(g.Current().first, 1), "E2E01");
  Click(d, NavigatorButton(d, "Post edit"));
  ASSERT_TRUE(WaitFor([&] { return !Sensitive(NavigatorButton(d, "Post edit")); }))
      << "the record was not posted";
  int row = -1;
  ASSERT_TRUE(WaitFor([&] {
    g = MainGrid(d);
    row = g.Find(1, "E2E01");
    return row >= 0 && g.Current().first == row;
  })) << "the posted record is not the current one in view";
  const QStringList cells = g.Row(row);
  EXPECT_EQ(Text({cells[0], cells[1], cells[2], cells[10]}),
            Text({kServer, "E2E01", "E2E test", "1234.5"}));
  // Among the other servers, as the type index orders them.
  EXPECT_TRUE(g.At(row - 1, 0) == kServer || g.At(row + 1, 0) == kServer);
}

// A double click on a row hands its asset over: a history window of that asset's records
// opens, and the asset grid stays where the click put it, with nothing left in editing.
void HandOffByDoubleClick(const Desktop& d) {
  d.Xdotool({"key", "ctrl+Home"});
  Grid g;
  ASSERT_TRUE(WaitFor([&] { return (g = MainGrid(d)).Current().first == 0; }));
  const int row = g.Find(1, "A0019");
  ASSERT_GT(row, 0) << "A0019 is not among the first rows";
  // The price column, the last one typed into, keeps the view scrolled to the right.
  Node cell;
  for (const auto& c : g.cells[row])
    if (cell.isEmpty() && Showing(c)) cell = c;
  ASSERT_FALSE(cell.isEmpty());
  d.Xdotool({"mousemove", QString::number(CentreX(cell)), QString::number(CentreY(cell)), "click",
             "--repeat", "2", "--delay", "80", "1"});
  Grid history;
  ASSERT_TRUE(WaitFor([&] {
    const auto frames = Frames(d.Read(10), kHistoryTitle);
    return !frames.empty() && (history = GridOf(frames.front())).found;
  })) << "no history window";
  EXPECT_EQ(Text(history.titles), Text(QString::fromUtf8("资产号|维护内容|日期").split('|')));
  ASSERT_EQ(history.rows, 1);
  EXPECT_EQ(Text(history.Row(0).mid(0, 2)),
            Text({"A0019", QString::fromUtf8("屏幕碎裂，更换液晶屏")}));
  g = MainGrid(d);
  EXPECT_EQ(g.Current().first, row);
  EXPECT_FALSE(Sensitive(NavigatorButton(d, "Post edit")));
}

// --- the files afterwards, read by the other engine --------------------------------------

std::vector<QJsonObject> PeerDump(const std::string& file, QStringList* lines = nullptr) {
  const Result r = RunTool(QProcessEnvironment::systemEnvironment(), LD_DBFPEER,
                           {"dump", QString::fromStdString(file)});
  std::vector<QJsonObject> out;
  for (const QByteArray& line : r.out.split('\n')) {
    if (line.trimmed().isEmpty()) continue;
    out.push_back(QJsonDocument::fromJson(line).object());
    if (lines) *lines << QString::fromUtf8(line);
  }
  return out;
}

void CheckFiles(const std::string& folder) {
  for (const char* table : {"ASSET.dbf", "param.dbf"}) {
    const Result check = RunTool(QProcessEnvironment::systemEnvironment(), LD_DBFPEER,
                                 {"check", QString::fromStdString(folder + table)});
    EXPECT_EQ(check.code, 0) << table << ": " << check.out.toStdString() << check.err.toStdString();
  }
  // The fixture's records as they were, and the new one after them.
  QStringList before, after;
  PeerDump(LD_SOURCE_DIR "/tests/fixtures/tdbf/asset-level4/ASSET.dbf", &before);
  const auto assets = PeerDump(folder + "ASSET.dbf", &after);
  ASSERT_EQ(after.size(), before.size() + 1);
  EXPECT_EQ(Text(after.mid(0, before.size())), Text(before));
  const QJsonObject& added = assets.back();
  EXPECT_EQ(Text({added["ASSETNO"].toString(), added["NAME"].toString(), added["TYPE"].toString()}),
            Text({"E2E01", "E2E test", kServer}));
  EXPECT_DOUBLE_EQ(added["PRICE"].toDouble(), 1234.5);
  EXPECT_FALSE(added["deleted"].toBool());

  const auto param = PeerDump(folder + "param.dbf");
  ASSERT_EQ(param.size(), 1u);
  EXPECT_EQ(param[0]["PARAM"].toString().toStdString(), "A0019");
}

// The same facts read with Python's dbfread, when dbfpeer is not built. dbfread reads no
// index, so the tables (the MDX tag included) are checked by our own dbftool then.
void CheckFilesWithDbfread(const std::string& folder) {
  auto dump = [](const std::string& file) {
    const Result r = RunTool(QProcessEnvironment::systemEnvironment(), kPython,
                             {LD_SOURCE_DIR "/tests/platform/dbf/dbfread_dump.py",
                              QString::fromStdString(file), "--names"});
    QStringList lines = QString::fromUtf8(r.out).split('\n', Qt::SkipEmptyParts);
    if (r.code == 3) lines.clear();  // not installed
    EXPECT_TRUE(r.code == 0 || r.code == 3) << file << ": " << r.err.toStdString();
    return lines;
  };
  const QStringList before = dump(LD_SOURCE_DIR "/tests/fixtures/tdbf/asset-level4/ASSET.dbf");
  if (before.isEmpty())
    GTEST_SKIP() << "neither dbfpeer nor python3-dbfread: the files go unchecked";
  for (const char* table : {"ASSET.dbf", "param.dbf"}) {
    const Result check = RunTool(QProcessEnvironment::systemEnvironment(), LD_DBFTOOL,
                                 {"check", QString::fromStdString(folder + table)});
    EXPECT_EQ(check.code, 0) << table << ": " << check.out.toStdString() << check.err.toStdString();
  }
  // The code page and fields as they were, the fixture's records unchanged, the new one last.
  const QStringList after = dump(folder + "ASSET.dbf");
  ASSERT_EQ(after.size(), before.size() + 1);
  EXPECT_EQ(Text(after.mid(0, before.size())), Text(before));
  const QStringList names = after[1].mid(QString("fields ").size()).split('|');
  const QStringList added = after.back().split('|');
  ASSERT_EQ(added.size(), names.size());
  auto value = [&](const char* name) { return added.value(names.indexOf(name)); };
  EXPECT_EQ(Text({value("ASSETNO"), value("NAME"), value("TYPE"), value("PRICE")}),
            Text({"E2E01", "E2E test", kServer, "1234.5000"}));

  const QStringList param = dump(folder + "param.dbf");
  ASSERT_EQ(param.size(), 3);  // code page, fields, the one record
  EXPECT_EQ(param[2].toStdString(), "A0019");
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
  d.Xdotool({"windowfocus", "--sync", QString::number(main)});
  {
    SCOPED_TRACE("asset grid");
    CheckGrid(d);
  }
  {
    SCOPED_TRACE("appending");
    AppendFromTheKeyboard(d, program.processId());
  }
  {
    SCOPED_TRACE("hand-off");
    HandOffByDoubleClick(d);
  }

  d.CloseBox(main);
  ASSERT_TRUE(program.waitForFinished(15000)) << "the close box did not end the program";
  EXPECT_EQ(program.exitStatus(), QProcess::NormalExit);
  EXPECT_EQ(program.exitCode(), 0);

  SCOPED_TRACE("files");
  if (Have(QString::fromUtf8(LD_DBFPEER)))
    CheckFiles(database.Path());
  else
    CheckFilesWithDbfread(database.Path());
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
