// TForm, the window of a form class, and TApplication, the one application object.
//
// A form class derives from TForm, declares its components and handler methods, and in its
// constructor registers them by name and names its layout:
//   TmainForm::TmainForm(TComponent* owner) : TForm(owner) {
//     Layout(":/layouts/assetmain.dfm");
//     Member("Table1", Table1);
//     Handler("FormCreate", &TmainForm::FormCreate);
//   }
// CreateWindow<T>(owner) then builds it in two phases: new T(owner) (the registrations),
// then the layout is read (components made and set up in layout order, events bound to the
// handlers, every component's Loaded() in layout order), the creation handler runs through
// the dispatcher, and the window shows if its layout sets Visible. An error before the
// creation handler destroys the partly built window and leaves CreateWindow.
#pragma once

#include <any>
#include <exception>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <string_view>

#include "platform/rtl/Exceptions.h"
#include "platform/vcl/Controls.h"

class QMainWindow;
class QMenuBar;

// A main menu gives its window the menu bar: the form's Menu property names a component
// that implements this (resolved when the form has loaded).
class IMenuBarSource {
 public:
  virtual ~IMenuBarSource() = default;
  virtual QMenuBar* MenuBar() = 0;
};

enum TPosition {
  poDesigned,
  poDefault,
  poDefaultPosOnly,
  poDefaultSizeOnly,
  poScreenCenter,
  poDesktopCenter,
  poMainFormCenter,
  poOwnerFormCenter
};
enum TWindowState { wsNormal, wsMinimized, wsMaximized };
enum TFormBorderStyle { bsNone, bsSingle, bsSizeable, bsDialog, bsToolWindow, bsSizeToolWin };

class TForm : public TWinControl {
 public:
  explicit TForm(TComponent* owner);
  ~TForm() override;

  const char* ClassName() const override { return "TForm"; }

  QWidget* ClientWidget() const override;
  QRect ClientRect() const override;
  void SetClientWidth(int w);
  void SetClientHeight(int h);

  // Makes the window visible, brings it to the front and activates it; not modal.
  void Show();
  void Hide() { SetVisible(false); }
  // A secondary window hides and tells its components (OwnerClosed); the main window ends
  // the message loop.
  void Close();
  void SetVisible(bool visible) override;
  void SetBounds(int left, int top, int width, int height) override;

  TWindowState WindowState() const;
  void SetWindowState(TWindowState state);
  TPosition Position() const { return position_; }
  void SetPosition(TPosition p) { position_ = p; }
  TFormBorderStyle BorderStyle() const { return borderStyle_; }
  void SetBorderStyle(TFormBorderStyle s);
  int PixelsPerInch() const { return pixelsPerInch_; }
  int TextHeight() const { return textHeight_; }
  // The scale applied when the layout was read: positions and sizes were multiplied by
  // ScaleM()/ScaleD() (1/1 when the font's text height is the layout's).
  int ScaleM() const { return scaleM_; }
  int ScaleD() const { return scaleD_; }

  // The menu bar of the window's main menu, above the client area (the form takes it).
  void SetMenuBar(QMenuBar* bar);

  // Scroll bars when the client area is smaller than the extent of the controls that are
  // not aligned (on by default).
  bool AutoScroll() const { return autoScroll_; }
  void SetAutoScroll(bool on);
  // Moving the window puts an edge within SnapBuffer pixels of the screen's work area on it.
  bool ScreenSnap() const { return screenSnap_; }
  void SetScreenSnap(bool on) { screenSnap_ = on; }
  int SnapBuffer() const { return snapBuffer_; }
  void SetSnapBuffer(int pixels) { snapBuffer_ = pixels; }

  TNotifyEvent OnCreate;

  bool SetProperty(const std::string& name, const TPropValue& value) override;
  bool SetEvent(const std::string& name, const std::any& handler) override;
  void Loaded() override;
  bool WidgetEvent(QObject* watched, QEvent* event) override;

  // For the layout reader: the handler registered under a name (nullptr when none), and
  // the member of that name receiving its component (EReadError when the types differ).
  const std::any* FindHandler(const std::string& name) const;
  void BindMember(const std::string& name, TComponent* component);
  const std::string& LayoutName() const { return layout_; }

  // The two phases of creation after the constructor: read the layout text (then the
  // Loaded() calls), run the creation handler, show when Visible. Used by CreateWindow.
  void ReadLayoutText(std::string_view utf8);
  void FinishCreation();

 protected:
  // Registrations of a form class's constructor.
  void Layout(std::string resourcePath) { layout_ = std::move(resourcePath); }
  template <class C>
  void Member(const std::string& name, C*& slot) {
    members_[Key(name)] = [&slot](TComponent* c) {
      C* p = dynamic_cast<C*>(c);
      if (p) slot = p;
      return p != nullptr;
    };
  }
  template <class F, class... A>
  void Handler(const std::string& name, void (F::*method)(A...)) {
    F* self = static_cast<F*>(this);
    handlers_[Key(name)] = std::function<void(A...)>(
        [self, method](A... args) { (self->*method)(std::forward<A>(args)...); });
  }

  void UpdateGeometry() override;
  void UpdateVisibility() override;
  void AlignControls(QRect rect) override;
  void TextChanged() override;
  void FontChanged() override;
  void ColorChanged() override;

 private:
  static std::string Key(const std::string& name);
  void ApplyScale();
  // The visible client area's size (the layout's ClientWidth/ClientHeight).
  QSize VisibleClientSize() const;
  void SnapToScreen();
  void PlaceOnFirstShow();
  QMainWindow* Frame() const;

  std::string layout_;
  std::map<std::string, std::function<bool(TComponent*)>> members_;
  std::map<std::string, std::any> handlers_;
  QPointer<class QScrollArea> scroll_;
  QPointer<QWidget> client_;
  bool autoScroll_ = true;
  bool screenSnap_ = false;
  int snapBuffer_ = 10;
  QMenuBar* menuBar_ = nullptr;
  std::string menuName_;
  TPosition position_ = poDesigned;
  TFormBorderStyle borderStyle_ = bsSizeable;
  TWindowState windowState_ = wsNormal;
  int pixelsPerInch_ = 96;
  int textHeight_ = 0;
  int clientWidthSet_ = -1, clientHeightSet_ = -1;
  int scaleM_ = 1, scaleD_ = 1;
  bool placed_ = false;
  bool syncing_ = false;
};

// Reads the layout resource of T (the path named in T's constructor).
template <class T>
T* CreateWindow(TComponent* owner);
// The same with the layout given as text (tests, and windows without a resource).
template <class T>
T* CreateWindowFromText(TComponent* owner, std::string_view layoutUtf8);

// Message box flags and results, as the classic API numbers them.
constexpr int MB_OK = 0x0, MB_OKCANCEL = 0x1, MB_ABORTRETRYIGNORE = 0x2, MB_YESNOCANCEL = 0x3,
              MB_YESNO = 0x4, MB_RETRYCANCEL = 0x5;
constexpr int MB_ICONHAND = 0x10, MB_ICONQUESTION = 0x20, MB_ICONEXCLAMATION = 0x30,
              MB_ICONASTERISK = 0x40, MB_ICONERROR = MB_ICONHAND, MB_ICONSTOP = MB_ICONHAND,
              MB_ICONWARNING = MB_ICONEXCLAMATION, MB_ICONINFORMATION = MB_ICONASTERISK;
constexpr int MB_DEFBUTTON1 = 0x0, MB_DEFBUTTON2 = 0x100, MB_DEFBUTTON3 = 0x200;
constexpr int MB_APPLMODAL = 0x0, MB_SYSTEMMODAL = 0x1000, MB_TASKMODAL = 0x2000;
constexpr int IDOK = 1, IDCANCEL = 2, IDABORT = 3, IDRETRY = 4, IDIGNORE = 5, IDYES = 6, IDNO = 7;

// The show state that the starting process asked for.
enum class TStartShow { Normal, Maximized, MinimizedNoActivate };
// Reads it from the environment: LEDGERDESK_SHOW = "maximized" | "minimized" | "normal", or
// the classic show command numbers (3 maximised; 2, 6 and 7 minimised); Normal otherwise.
TStartShow StartShowFromEnvironment();

// The text of the error box: the message, with "." appended when it is not empty and its
// last byte comes after "." in code order.
AnsiString ErrorBoxText(const AnsiString& message);
// The start-up error report's text: "Exception %s in module %s at %p." + line break + message
// (with "." when it is not empty and does not end with one).
AnsiString StartupErrorText(const AnsiString& className, const AnsiString& module,
                            const void* address, const AnsiString& message);

class TApplication : public TComponent {
 public:
  // Sets the global Application; a QApplication must exist.
  explicit TApplication(TComponent* owner = nullptr);
  ~TApplication() override;

  const char* ClassName() const override { return "TApplication"; }

  void Initialize();
  const AnsiString& Title() const { return title_; }
  void SetTitle(const AnsiString& title);

  // Creates a window owned by the application and stores it in var (before its layout is
  // read, so that its handlers can use it); the first becomes the main window. On failure
  // var is cleared and the error leaves CreateForm.
  template <class T>
  void CreateForm(T*& var);
  TForm* MainForm() const { return mainForm_; }

  // Applies the start show state to the main window, then runs the message loop until
  // Terminate.
  void Run();
  void Terminate();
  bool Terminated() const { return terminated_; }
  void ProcessMessages();
  int ExitCode() const { return exitCode_; }
  void SetExitCode(int code) { exitCode_ = code; }
  TStartShow StartShow() const { return startShow_; }
  void SetStartShow(TStartShow s) { startShow_ = s; }

  // The error box for the exception in flight (or the one given); EAbort is dropped.
  void HandleException(const std::exception_ptr& e = std::current_exception());
  void ShowException(const Exception& e);
  int MessageBox(const AnsiString& text, const AnsiString& caption, int flags = MB_OK);
  // The hidden application window: the Qt parent of windows created before a main window.
  QWidget* Handle() const { return handle_; }

 private:
  friend class TProgram;
  void FormCreated(TForm* form);

  AnsiString title_;
  TForm* mainForm_ = nullptr;
  QWidget* handle_ = nullptr;
  bool terminated_ = false;
  bool running_ = false;
  int exitCode_ = 0;
  TStartShow startShow_ = TStartShow::Normal;
};

extern TApplication* Application;

// Ends the program as the exit command does: the message loop stops at once and the
// program ends as after closing the main window, with the given exit code.
void Halt(int exitCode = 0);

// The program block's frame: makes the QApplication and the Application object, runs the
// block, and turns an exception that leaves it into the start-up error report ("Application
// Error") with exit code 1. Then destroys the windows (the Application object), then Qt.
class TProgram {
 public:
  TProgram(int& argc, char** argv);
  ~TProgram();
  TProgram(const TProgram&) = delete;
  TProgram& operator=(const TProgram&) = delete;
  int Run(const std::function<void()>& block);

 private:
  std::unique_ptr<class QApplication> qt_;
  std::unique_ptr<TApplication> app_;
};

// Puts a layout text in place of a compiled-in layout resource, for the rest of the run (test
// programs use it to give a window a layout that cannot be read).
void OverrideLayoutResource(const std::string& path, std::string utf8);

namespace vcl_detail {
// The code address where the failing creation was asked for (for the start-up report).
void NoteCreationSite(const void* address);
// The UTF-8 text of a compiled-in layout; EResNotFound "Resource %s not found" when absent.
std::string ReadLayoutResource(const std::string& path);
}  // namespace vcl_detail

template <class T>
T* CreateWindowFromText(TComponent* owner, std::string_view layoutUtf8) {
  std::unique_ptr<T> form(new T(owner));
  form->ReadLayoutText(layoutUtf8);
  T* raw = form.release();
  raw->FinishCreation();
  return raw;
}

template <class T>
T* CreateWindow(TComponent* owner) {
  std::unique_ptr<T> form(new T(owner));
  form->ReadLayoutText(vcl_detail::ReadLayoutResource(form->LayoutName()));
  T* raw = form.release();
  raw->FinishCreation();
  return raw;
}

template <class T>
void TApplication::CreateForm(T*& var) {
  vcl_detail::NoteCreationSite(__builtin_return_address(0));
  std::unique_ptr<T> form(new T(this));
  var = form.get();
  try {
    form->ReadLayoutText(vcl_detail::ReadLayoutResource(form->LayoutName()));
  } catch (...) {
    var = nullptr;
    throw;
  }
  T* raw = form.release();
  FormCreated(raw);
  raw->FinishCreation();
}
