#include "platform/vcl/Forms.h"

#include <dlfcn.h>

#include <QApplication>
#include <QCloseEvent>
#include <QEvent>
#include <QFile>
#include <QFileInfo>
#include <QFontMetrics>
#include <QGuiApplication>
#include <QMainWindow>
#include <QMenuBar>
#include <QMessageBox>
#include <QPixmap>
#include <QProxyStyle>
#include <QPushButton>
#include <QScreen>
#include <QScrollArea>
#include <cctype>
#include <clocale>
#include <cstdio>
#include <cstdlib>
#include <typeinfo>

#include "platform/vcl/LayoutReader.h"
#include "platform/vcl/MonitorPlacement.h"

TApplication* Application = nullptr;

namespace {
// The frame around the client area of a sizeable window at 96 pixels per inch: a 4-pixel
// border on each side and a 19-pixel caption; a main menu takes another 19 pixels.
constexpr int kFrameX = 8;
constexpr int kFrameY = 27;
constexpr int kMenuY = 19;

const void* g_creationSite = nullptr;

[[noreturn]] void InvalidValue() { throw EPropertyError("Invalid property value"); }

template <class E, std::size_t N>
E IdentValue(const TPropValue& v, const std::pair<const char*, E> (&names)[N]) {
  const std::string& s = v.AsIdent();
  for (const auto& [n, e] : names)
    if (s == n) return e;
  InvalidValue();
}

int MulDiv(int v, int m, int d) {
  const long long r = static_cast<long long>(v) * m;
  return static_cast<int>(r >= 0 ? (r + d / 2) / d : (r - d / 2) / d);
}

QString Q(const AnsiString& s) { return QString::fromStdString(s.ToUtf8()); }

// Keeps a message box centred on a screen, as the classic boxes stand, rather than on the
// window it belongs to. The box takes its final size only as it is shown, so every resize
// centres it again.
class ScreenCentre : public QObject {
 public:
  ScreenCentre(QWidget* box, const QScreen* screen) : box_(box), screen_(screen) {
    if (screen_) box_->installEventFilter(this);
  }
  bool eventFilter(QObject* watched, QEvent* event) override {
    if (watched == box_ && event->type() == QEvent::Resize) {
      QRect r(QPoint(0, 0), box_->frameSize());
      r.moveCenter(screen_->availableGeometry().center());
      box_->move(r.topLeft());
    }
    return false;
  }

 private:
  QWidget* box_;
  const QScreen* screen_;
};

// Hints wake up after 500 ms (Qt's own delay is 700); TControl shows them for 2500 ms.
class HintStyle : public QProxyStyle {
 public:
  int styleHint(StyleHint hint, const QStyleOption* option, const QWidget* widget,
                QStyleHintReturn* ret) const override {
    if (hint == SH_ToolTip_WakeUpDelay) return 500;
    return QProxyStyle::styleHint(hint, option, widget, ret);
  }
};

// The Qt parent of a new window: the main window's (so that only the main window has a
// taskbar entry), the hidden application window before there is one, and none for the
// window that is about to become the main window.
QWidget* WindowParentFor(TComponent* owner) {
  if (!Application) return nullptr;
  if (TForm* main = Application->MainForm()) return main->Widget();
  if (owner == Application) return nullptr;
  return Application->Handle();
}

// The window's frame. Tab and Shift+Tab go from control to control in the window's tab
// order, round from the last to the first; Qt's own focus chain does not keep that order once
// a container or a control made of several widgets (the tree, the grid) is moved in it.
class FormFrame : public QMainWindow {
 public:
  explicit FormFrame(QWidget* parent) : QMainWindow(parent, Qt::Window) {}
  const TWinControl* form = nullptr;

 protected:
  bool focusNextPrevChild(bool next) override {
    if (!form) return QMainWindow::focusNextPrevChild(next);
    const std::vector<TWinControl*> stops = form->TabStops();
    if (stops.empty()) return false;
    // The control that has the focus, or holds the widget that has it: the innermost one.
    const QWidget* focus = focusWidget();
    int at = -1;
    for (int i = 0; i < static_cast<int>(stops.size()); ++i) {
      const QWidget* w = stops[i]->Widget();
      if (focus && (w == focus || w->isAncestorOf(focus))) at = i;
    }
    const int n = static_cast<int>(stops.size());
    const int to = at < 0 ? (next ? 0 : n - 1) : (at + (next ? 1 : n - 1)) % n;
    stops[to]->Widget()->setFocus(next ? Qt::TabFocusReason : Qt::BacktabFocusReason);
    return true;
  }
};

QMainWindow* MakeFrame(TComponent* owner) {
  auto* frame = new FormFrame(WindowParentFor(owner));
  frame->setAttribute(Qt::WA_DeleteOnClose, false);
  return frame;
}
}  // namespace

// ---------------------------------------------------------------------------------------
// Texts of the error reports

AnsiString ErrorBoxText(const AnsiString& message) {
  if (message.IsEmpty()) return message;
  const auto last = static_cast<unsigned char>(message.bytes().back());
  return last > '.' ? message + "." : message;
}

AnsiString StartupErrorText(const AnsiString& className, const AnsiString& module,
                            const void* address, const AnsiString& message) {
  char addr[32];
  std::snprintf(addr, sizeof addr, "%08llX",
                static_cast<unsigned long long>(reinterpret_cast<std::uintptr_t>(address)));
  AnsiString text =
      FormatS("Exception %s in module %s at %s.", {className, module, AnsiString(addr)});
  AnsiString msg = message;
  if (!msg.IsEmpty() && msg.bytes().back() != '.') msg += ".";
  return text + "\n" + msg;
}

TStartShow StartShowFromEnvironment() {
  const char* v = std::getenv("LEDGERDESK_SHOW");
  if (!v) return TStartShow::Normal;
  std::string s(v);
  for (char& c : s) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  if (s == "maximized" || s == "maximised" || s == "3") return TStartShow::Maximized;
  if (s == "minimized" || s == "minimised" || s == "2" || s == "6" || s == "7")
    return TStartShow::MinimizedNoActivate;
  return TStartShow::Normal;
}

namespace {
std::map<std::string, std::string>& LayoutOverrides() {
  static std::map<std::string, std::string> overrides;
  return overrides;
}
}  // namespace

void OverrideLayoutResource(const std::string& path, std::string utf8) {
  LayoutOverrides()[path] = std::move(utf8);
}

namespace vcl_detail {
void NoteCreationSite(const void* address) { g_creationSite = address; }

std::string ReadLayoutResource(const std::string& path) {
  if (auto it = LayoutOverrides().find(path); it != LayoutOverrides().end()) return it->second;
  QFile f(QString::fromStdString(path));
  if (path.empty() || !f.open(QIODevice::ReadOnly))
    throw EResNotFound(FormatS("Resource %s not found", {AnsiString(path)}));
  return f.readAll().toStdString();
}
}  // namespace vcl_detail

// ---------------------------------------------------------------------------------------
// TForm

TForm::TForm(TComponent* owner) : TWinControl(owner, MakeFrame(owner)) {
  static_cast<FormFrame*>(Frame())->form = this;
  // The client area scrolls inside the frame when the window is smaller than its controls.
  scroll_ = new QScrollArea;
  scroll_->setFrameShape(QFrame::NoFrame);
  scroll_->setWidgetResizable(false);
  // A click on the window's own area leaves the focus with its control, as a classic
  // window's does (the navigator's buttons and the panels rely on it).
  scroll_->setFocusPolicy(Qt::NoFocus);
  client_ = new QWidget;
  scroll_->setWidget(client_);
  Frame()->setCentralWidget(scroll_);
  scroll_->installEventFilter(EventForwarder());
  TControl::SetVisible(false);
  StoreBounds(0, 0, 320 + kFrameX, 240 + kFrameY);
  UpdateGeometry();
  SetColor(clBtnFace);
  FontChanged();
}

TForm::~TForm() {
  static_cast<FormFrame*>(Frame())->form = nullptr;
  // The window's components go while the window is still whole.
  DestroyComponents();
}

QMainWindow* TForm::Frame() const { return static_cast<QMainWindow*>(Widget()); }

QWidget* TForm::ClientWidget() const { return client_; }

QSize TForm::VisibleClientSize() const {
  const int menu = menuBar_ ? kMenuY : 0;
  return QSize(std::max(0, Width() - kFrameX), std::max(0, Height() - kFrameY - menu));
}

// With AutoScroll the area that alignment fills reaches as far as the controls that are
// not aligned, so that those stay where they are and the window scrolls to them.
QRect TForm::ClientRect() const {
  QSize size = VisibleClientSize();
  if (autoScroll_) {
    for (int i = 0; i < ControlCount(); ++i) {
      const TControl* c = Controls(i);
      if (c->Align() != alNone || !c->Visible()) continue;
      size = size.expandedTo(QSize(c->Left() + c->Width(), c->Top() + c->Height()));
    }
  }
  return QRect(QPoint(0, 0), size);
}

void TForm::AlignControls(QRect rect) {
  if (client_) client_->resize(rect.size());
  TWinControl::AlignControls(rect);
}

void TForm::SetAutoScroll(bool on) {
  autoScroll_ = on;
  if (scroll_) {
    const Qt::ScrollBarPolicy policy = on ? Qt::ScrollBarAsNeeded : Qt::ScrollBarAlwaysOff;
    scroll_->setHorizontalScrollBarPolicy(policy);
    scroll_->setVerticalScrollBarPolicy(policy);
  }
  Realign();
}

void TForm::SnapToScreen() {
  const QScreen* screen = Frame()->screen();
  if (!screen || snapBuffer_ <= 0) return;
  const QRect work = screen->availableGeometry();
  const QRect frame = Frame()->frameGeometry();
  int x = frame.x(), y = frame.y();
  if (std::abs(x) <= snapBuffer_) x = 0;
  if (std::abs(y) <= snapBuffer_) y = 0;
  const int right = work.x() + work.width(), bottom = work.y() + work.height();
  if (std::abs(frame.x() + frame.width() - right) <= snapBuffer_) x = right - frame.width();
  if (std::abs(frame.y() + frame.height() - bottom) <= snapBuffer_) y = bottom - frame.height();
  if (x != frame.x() || y != frame.y()) {
    syncing_ = true;
    Frame()->move(x, y);
    syncing_ = false;
  }
  StoreBounds(x, y, Width(), Height());
}

void TForm::SetClientWidth(int w) {
  clientWidthSet_ = w;
  SetBounds(Left(), Top(), w + kFrameX, Height());
}

void TForm::SetClientHeight(int h) {
  clientHeightSet_ = h;
  SetBounds(Left(), Top(), Width(), h + kFrameY + (menuBar_ ? kMenuY : 0));
}

void TForm::SetBounds(int left, int top, int width, int height) {
  TControl::SetBounds(left, top, width, height);
  Realign();
}

void TForm::UpdateGeometry() {
  QMainWindow* f = Frame();
  if (!f || syncing_) return;
  syncing_ = true;
  const QSize c = VisibleClientSize();
  const int bar = menuBar_ ? menuBar_->sizeHint().height() : 0;
  f->resize(std::max(1, c.width()), std::max(1, c.height() + bar));
  // Until the first show the place waits for Position (the window system places some).
  if (placed_) f->move(Left(), Top());
  syncing_ = false;
}

void TForm::PlaceOnFirstShow() {
  if (placed_) return;
  placed_ = true;
  QMainWindow* f = Frame();
  switch (position_) {
    case poDesigned:
    case poDefaultSizeOnly: {
      // The designed place, on the active window's monitor when that is another.
      const QPoint p = PlaceOnActiveMonitor(BoundsRect());
      StoreBounds(p.x(), p.y(), Width(), Height());
      f->move(p);
      break;
    }
    case poScreenCenter:
    case poDesktopCenter:
    case poMainFormCenter:
    case poOwnerFormCenter:
      if (const QScreen* s = QGuiApplication::primaryScreen()) {
        const QRect a = s->availableGeometry();
        const int l = a.left() + (a.width() - Width()) / 2;
        const int t = a.top() + (a.height() - Height()) / 2;
        StoreBounds(l, t, Width(), Height());
        f->move(l, t);
      }
      break;
    default:
      break;  // the window system chooses
  }
}

void TForm::UpdateVisibility() {
  QMainWindow* f = Frame();
  if (!f || Loading()) return;
  if (!Visible()) {
    f->hide();
    return;
  }
  PlaceOnFirstShow();
  switch (windowState_) {
    case wsMaximized:
      f->showMaximized();
      break;
    case wsMinimized:
      f->showMinimized();
      break;
    default:
      f->show();
      break;
  }
  Realign();
}

void TForm::SetVisible(bool visible) {
  TControl::SetVisible(visible);
  if (visible && !Loading()) UpdateVisibility();
}

void TForm::Show() {
  SetVisible(true);
  if (QMainWindow* f = Frame()) {
    f->raise();
    f->activateWindow();
  }
}

void TForm::Close() {
  if (Application && Application->MainForm() == this) {
    Application->Terminate();
  } else {
    Hide();
    for (int i = 0; i < ComponentCount(); ++i) Components(i)->OwnerClosed();
  }
}

TWindowState TForm::WindowState() const {
  if (QMainWindow* f = Frame(); f && f->isVisible()) {
    if (f->isMinimized()) return wsMinimized;
    if (f->isMaximized()) return wsMaximized;
    return wsNormal;
  }
  return windowState_;
}

void TForm::SetWindowState(TWindowState state) {
  windowState_ = state;
  QMainWindow* f = Frame();
  if (!f || Loading() || !f->isVisible()) return;
  switch (state) {
    case wsMaximized:
      f->showMaximized();
      break;
    case wsMinimized:
      f->showMinimized();
      break;
    default:
      f->showNormal();
      break;
  }
}

void TForm::SetBorderStyle(TFormBorderStyle s) {
  borderStyle_ = s;
  QMainWindow* f = Frame();
  if (!f) return;
  Qt::WindowFlags flags = Qt::Window;
  switch (s) {
    case bsNone:
      flags |= Qt::FramelessWindowHint;
      break;
    case bsDialog:
    case bsSingle:
      flags |= Qt::MSWindowsFixedSizeDialogHint;
      break;
    case bsToolWindow:
    case bsSizeToolWin:
      flags |= Qt::Tool;
      break;
    default:
      break;
  }
  f->setWindowFlags(flags);
}

void TForm::SetMenuBar(QMenuBar* bar) {
  if (!menuBar_ && clientHeightSet_ >= 0)
    StoreBounds(Left(), Top(), Width(), Height() + kMenuY);  // the client keeps its size
  menuBar_ = bar;
  Frame()->setMenuBar(bar);
  UpdateGeometry();
}

void TForm::TextChanged() {
  if (QMainWindow* f = Frame()) f->setWindowTitle(Q(Caption()));
}

void TForm::FontChanged() {
  if (QMainWindow* f = Frame()) f->setFont(Font()->ToQFont());
  TWinControl::FontChanged();
}

void TForm::ColorChanged() {
  for (QWidget* w : {static_cast<QWidget*>(client_), scroll_ ? scroll_->viewport() : nullptr}) {
    if (!w) continue;
    w->setAutoFillBackground(true);
    QPalette pal = w->palette();
    pal.setColor(QPalette::Window, ColorToQColor(Color()));
    w->setPalette(pal);
  }
  TWinControl::ColorChanged();
}

bool TForm::SetProperty(const std::string& name, const TPropValue& v) {
  static const std::pair<const char*, TPosition> positions[] = {
      {"poDesigned", poDesigned},
      {"poDefault", poDefault},
      {"poDefaultPosOnly", poDefaultPosOnly},
      {"poDefaultSizeOnly", poDefaultSizeOnly},
      {"poScreenCenter", poScreenCenter},
      {"poDesktopCenter", poDesktopCenter},
      {"poMainFormCenter", poMainFormCenter},
      {"poOwnerFormCenter", poOwnerFormCenter}};
  static const std::pair<const char*, TWindowState> states[] = {
      {"wsNormal", wsNormal}, {"wsMinimized", wsMinimized}, {"wsMaximized", wsMaximized}};
  static const std::pair<const char*, TFormBorderStyle> borders[] = {
      {"bsNone", bsNone},     {"bsSingle", bsSingle},         {"bsSizeable", bsSizeable},
      {"bsDialog", bsDialog}, {"bsToolWindow", bsToolWindow}, {"bsSizeToolWin", bsSizeToolWin}};
  if (name == "ClientWidth") {
    SetClientWidth(static_cast<int>(v.AsInteger()));
  } else if (name == "ClientHeight") {
    SetClientHeight(static_cast<int>(v.AsInteger()));
  } else if (name == "Position") {
    SetPosition(IdentValue(v, positions));
  } else if (name == "WindowState") {
    SetWindowState(IdentValue(v, states));
  } else if (name == "BorderStyle") {
    SetBorderStyle(IdentValue(v, borders));
  } else if (name == "PixelsPerInch") {
    pixelsPerInch_ = static_cast<int>(v.AsInteger());
  } else if (name == "TextHeight") {
    textHeight_ = static_cast<int>(v.AsInteger());
  } else if (name == "Menu") {
    menuName_ = v.AsIdent();
  } else if (name == "Icon.Data") {
    QPixmap icon;
    const std::string& data = v.binary;
    if (icon.loadFromData(reinterpret_cast<const uchar*>(data.data()),
                          static_cast<uint>(data.size())))
      Frame()->setWindowIcon(icon);
  } else if (name == "AutoScroll") {
    SetAutoScroll(v.AsBoolean());
  } else if (name == "ScreenSnap") {
    SetScreenSnap(v.AsBoolean());
  } else if (name == "SnapBuffer") {
    SetSnapBuffer(static_cast<int>(v.AsInteger()));
  } else if (name == "Scaled" || name == "OldCreateOrder" || name == "KeyPreview" ||
             name == "DefaultMonitor" || name == "FormStyle" || name == "BorderIcons" ||
             name == "PrintScale" || name.rfind("HorzScrollBar.", 0) == 0 ||
             name.rfind("VertScrollBar.", 0) == 0) {
    // Settings whose classic defaults are what this desktop does anyway.
  } else {
    return TWinControl::SetProperty(name, v);
  }
  return true;
}

bool TForm::SetEvent(const std::string& name, const std::any& handler) {
  if (name == "OnCreate") return AssignEvent(OnCreate, handler, name);
  return TWinControl::SetEvent(name, handler);
}

// The classic scale rule: the font follows the screen's pixels per inch, and positions and
// sizes follow the ratio of the font's real text height to the layout's.
void TForm::ApplyScale() {
  if (textHeight_ <= 0 || pixelsPerInch_ <= 0) return;
  const int ppi = ScreenPixelsPerInch();
  if (ppi != pixelsPerInch_) Font()->SetHeight(MulDiv(Font()->Height(), ppi, pixelsPerInch_));
  const int newHeight = QFontMetrics(Font()->ToQFont()).height();
  if (newHeight <= 0 || newHeight == textHeight_) return;
  scaleM_ = newHeight;
  scaleD_ = textHeight_;
  const QSize c = VisibleClientSize();
  for (int i = 0; i < ControlCount(); ++i) Controls(i)->ChangeScale(scaleM_, scaleD_);
  const int menu = menuBar_ ? kMenuY : 0;
  StoreBounds(Left(), Top(), MulDiv(c.width(), scaleM_, scaleD_) + kFrameX,
              MulDiv(c.height(), scaleM_, scaleD_) + kFrameY + menu);
}

void TForm::Loaded() {
  TWinControl::Loaded();
  if (!menuName_.empty()) {
    // The form is the root of its layout: its own references resolve among its components,
    // whoever owns the form.
    TComponent* menu = FindComponent(AnsiString(menuName_));
    auto* source = dynamic_cast<IMenuBarSource*>(menu ? menu : FindReference(this, menuName_));
    if (!source)
      throw EReadError(FormatS("Error reading %s.Menu: Invalid property value", {Name()}));
    SetMenuBar(source->MenuBar());
  }
  ApplyScale();
  UpdateGeometry();
  Realign();
}

void TForm::ReadLayoutText(std::string_view utf8) {
  const TLayoutObject layout = ParseLayout(utf8);
  BuildLayout(this, layout);
}

void TForm::FinishCreation() {
  FireNotify(OnCreate, this);
  if (Visible()) Show();
}

bool TForm::WidgetEvent(QObject* watched, QEvent* event) {
  if (watched == Widget()) {
    if (event->type() == QEvent::Close) {
      // Closing hides a secondary window and ends the program from the main window.
      event->ignore();
      Close();
      return true;
    }
    if (event->type() == QEvent::Move && placed_ && !syncing_) {
      if (screenSnap_) {
        SnapToScreen();
      } else {
        const QPoint p = Frame()->frameGeometry().topLeft();
        StoreBounds(p.x(), p.y(), Width(), Height());
      }
    }
    if (event->type() == QEvent::WindowActivate && !Frame()->focusWidget()) {
      // A window activated for the first time gives the focus to its first control in
      // tab order, not to whatever widget comes first in Qt's chain.
      if (TWinControl* first = FirstTabStop()) first->SetFocus();
    }
    if (event->type() == QEvent::Show || event->type() == QEvent::Hide) {
      // A window the user minimised or restored keeps Visible as the classic one does.
      return false;
    }
  }
  if (watched == scroll_ && event->type() == QEvent::Resize && !syncing_ && Frame()->isVisible()) {
    const QSize s = scroll_->size();
    const QSize c = VisibleClientSize();
    if (s.width() != c.width() || s.height() != c.height()) {
      const int menu = menuBar_ ? kMenuY : 0;
      StoreBounds(Left(), Top(), s.width() + kFrameX, s.height() + kFrameY + menu);
    }
    Realign();
    return false;
  }
  return TWinControl::WidgetEvent(watched, event);
}

std::string TForm::Key(const std::string& name) {
  std::string k = name;
  for (char& c : k) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  return k;
}

const std::any* TForm::FindHandler(const std::string& name) const {
  auto it = handlers_.find(Key(name));
  return it == handlers_.end() ? nullptr : &it->second;
}

void TForm::BindMember(const std::string& name, TComponent* component) {
  auto it = members_.find(Key(name));
  if (it == members_.end()) return;
  if (!it->second(component))
    throw EReadError(FormatS("Error reading %s: %s is not of the member's class",
                             {AnsiString(name), AnsiString(component->ClassName())}));
}

// ---------------------------------------------------------------------------------------
// TApplication

TApplication::TApplication(TComponent* owner) : TComponent(owner) {
  Application = this;
  // Qt has put the C library into the desktop's locale; in one with a decimal comma, printf
  // and strtod would write and read "1,5", and every number text of the program (grid
  // cells, index keys, layouts) with them. The program keeps its own separators.
  std::setlocale(LC_NUMERIC, "C");
  handle_ = new QWidget(nullptr, Qt::Window);
  QApplication::setQuitOnLastWindowClosed(false);
  QApplication::setStyle(new HintStyle);
  title_ = AnsiString::FromUtf8(
      QFileInfo(QCoreApplication::applicationFilePath()).completeBaseName().toStdString());
}

TApplication::~TApplication() {
  // The windows go first (newest first), then the hidden application window.
  DestroyComponents();
  delete handle_;
  if (Application == this) Application = nullptr;
}

void TApplication::Initialize() {}

void TApplication::SetTitle(const AnsiString& title) {
  title_ = title;
  // Not Qt's application display name: on X it is added to every window's caption.
  handle_->setWindowTitle(Q(title));
}

void TApplication::FormCreated(TForm* form) {
  if (!mainForm_) mainForm_ = form;
}

void TApplication::Run() {
  if (terminated_) return;
  if (mainForm_) {
    switch (startShow_) {
      case TStartShow::Maximized:
        mainForm_->SetWindowState(wsMaximized);
        mainForm_->Show();
        break;
      case TStartShow::MinimizedNoActivate:
        mainForm_->Widget()->setAttribute(Qt::WA_ShowWithoutActivating);
        mainForm_->SetWindowState(wsMinimized);
        mainForm_->SetVisible(true);
        break;
      default:
        mainForm_->SetVisible(true);
        break;
    }
  }
  running_ = true;
  QApplication::exec();
  running_ = false;
}

void TApplication::Terminate() {
  terminated_ = true;
  if (running_) QCoreApplication::exit(exitCode_);
}

void TApplication::ProcessMessages() { QCoreApplication::processEvents(); }

void TApplication::HandleException(const std::exception_ptr& e) {
  if (!e) return;
  try {
    std::rethrow_exception(e);
  } catch (const EAbort&) {
  } catch (const Exception& ex) {
    ShowException(ex);
  } catch (const std::exception& ex) {
    ShowException(Exception(AnsiString(ex.what())));
  } catch (...) {
    ShowException(Exception("Unknown exception"));
  }
}

void TApplication::ShowException(const Exception& e) {
  MessageBox(ErrorBoxText(e.Message()), title_, MB_OK | MB_ICONSTOP);
}

int TApplication::MessageBox(const AnsiString& text, const AnsiString& caption, int flags) {
  QMessageBox::Icon icon = QMessageBox::NoIcon;
  switch (flags & 0xF0) {
    case MB_ICONHAND:
      icon = QMessageBox::Critical;
      break;
    case MB_ICONQUESTION:
      icon = QMessageBox::Question;
      break;
    case MB_ICONEXCLAMATION:
      icon = QMessageBox::Warning;
      break;
    case MB_ICONASTERISK:
      icon = QMessageBox::Information;
      break;
    default:
      break;
  }
  QWidget* parent = QApplication::activeWindow();
  QMessageBox box(icon, Q(caption), Q(text), QMessageBox::NoButton, parent);
  box.setWindowModality(Qt::ApplicationModal);
  struct Choice {
    const char* text;
    int id;
  };
  std::vector<Choice> choices;
  switch (flags & 0x0F) {
    case MB_OKCANCEL:
      choices = {{"OK", IDOK}, {"Cancel", IDCANCEL}};
      break;
    case MB_ABORTRETRYIGNORE:
      choices = {{"Abort", IDABORT}, {"Retry", IDRETRY}, {"Ignore", IDIGNORE}};
      break;
    case MB_YESNOCANCEL:
      choices = {{"Yes", IDYES}, {"No", IDNO}, {"Cancel", IDCANCEL}};
      break;
    case MB_YESNO:
      choices = {{"Yes", IDYES}, {"No", IDNO}};
      break;
    case MB_RETRYCANCEL:
      choices = {{"Retry", IDRETRY}, {"Cancel", IDCANCEL}};
      break;
    default:
      choices = {{"OK", IDOK}};
      break;
  }
  std::vector<QPushButton*> buttons;
  QPushButton* escape = nullptr;
  for (const Choice& c : choices) {
    QPushButton* b = box.addButton(QString::fromLatin1(c.text), QMessageBox::AcceptRole);
    buttons.push_back(b);
    if (c.id == IDCANCEL || (choices.size() == 1)) escape = b;
  }
  const std::size_t def = std::min<std::size_t>((flags >> 8) & 0x0F, buttons.size() - 1);
  box.setDefaultButton(buttons[def]);
  if (escape) box.setEscapeButton(escape);
  ScreenCentre centre(&box, parent ? parent->screen() : QGuiApplication::primaryScreen());
  box.exec();
  for (std::size_t i = 0; i < buttons.size(); ++i)
    if (box.clickedButton() == buttons[i]) return choices[i].id;
  return escape ? IDCANCEL : choices[def].id;
}

void Halt(int exitCode) {
  if (!Application) std::exit(exitCode);
  Application->SetExitCode(exitCode);
  Application->Terminate();
}

// ---------------------------------------------------------------------------------------
// TProgram

TProgram::TProgram(int& argc, char** argv) {
  if (!QApplication::instance()) qt_ = std::make_unique<QApplication>(argc, argv);
  app_ = std::make_unique<TApplication>();
  app_->SetStartShow(StartShowFromEnvironment());
}

TProgram::~TProgram() {
  app_.reset();
  qt_.reset();
}

int TProgram::Run(const std::function<void()>& block) {
  try {
    block();
  } catch (...) {
    AnsiString className = "Exception", message;
    try {
      throw;
    } catch (const Exception& e) {
      className = e.ClassName();
      message = e.Message();
    } catch (const std::exception& e) {
      message = e.what();
    } catch (...) {
    }
    // The code address as an offset into the executable, the same from run to run.
    const void* site = g_creationSite;
    Dl_info info;
    if (site && dladdr(site, &info) && info.dli_fbase)
      site = reinterpret_cast<const void*>(reinterpret_cast<std::uintptr_t>(site) -
                                           reinterpret_cast<std::uintptr_t>(info.dli_fbase));
    const AnsiString module = AnsiString::FromUtf8(
        QFileInfo(QCoreApplication::applicationFilePath()).fileName().toStdString());
    app_->MessageBox(StartupErrorText(className, module, site, message), "Application Error",
                     MB_OK | MB_ICONSTOP | MB_TASKMODAL);
    app_->SetExitCode(1);
  }
  return app_->ExitCode();
}
