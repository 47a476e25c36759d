/*
 * Builds windows from layout text and checks what the window layer makes of them: build and
 * destruction order, errors, alignment, scaling, focus, hints, message boxes, timers and the
 * program's start and end. Probe classes write each stage they pass through to one shared log, and
 * the tests compare that log with an expected sequence. CreateWindowFromText takes the text
 * directly, while Application's CreateForm reads the file or resource named in
 * TTestForm::layoutPath. Tests that open a modal box create a ModalAnswer first, and tests that
 * run the main loop set a timer first that will end it.
 */
#include <gtest/gtest.h>

#include <QApplication>
#include <QElapsedTimer>
#include <QFontMetrics>
#include <QGuiApplication>
#include <QHelpEvent>
#include <QMainWindow>
#include <QProcess>
#include <QScreen>
#include <QScrollArea>
#include <QScrollBar>
#include <QStyle>
#include <QTemporaryDir>
#include <QTemporaryFile>
#include <QTest>
#include <QTimer>
#include <QToolTip>
#include <algorithm>
#include <chrono>
#include <clocale>
#include <cstdlib>
#include <string>
#include <thread>
#include <vector>

#include "platform/rtl/DateTime.h"
#include "platform/rtl/Exceptions.h"
#include "platform/vcl/Forms.h"
#include "platform/vcl/LayoutReader.h"
#include "platform/vcl/Register.h"
#include "platform/vcl/Timer.h"
#include "tests/platform/vcl/ModalAnswer.h"

namespace {

// Shared by all tests here and written to by destructors too. FormsTest::SetUp clears it, and
// tests clear it again before the stretch they want to compare.
std::vector<std::string> g_log;
void Log(const std::string& s) { g_log.push_back(s); }
std::string U8(const AnsiString& s) { return s.ToUtf8(); }

// A non-visual component that reports what the layout reader does with it.
class TProbe : public TComponent {
 public:
  explicit TProbe(TComponent* owner) : TComponent(owner) {}
  ~TProbe() override { Log("destroy " + U8(Name())); }
  const char* ClassName() const override { return "TProbe"; }
  // True means the property was taken. Other names go to the base class, and one that nobody knows
  // ends in the "does not exist" error of the FormsBuildErrors table.
  bool SetProperty(const std::string& name, const TPropValue& v) override {
    if (name == "Value") {
      Log("set " + U8(Name()) + ".Value");
      value = v.AsString();
      return true;
    }
    return TComponent::SetProperty(name, v);
  }
  // The handler arrives untyped; AssignEvent puts it into OnFire, with the event's name passed
  // along.
  bool SetEvent(const std::string& name, const std::any& handler) override {
    if (name == "OnFire") return AssignEvent(OnFire, handler, name);
    return TComponent::SetEvent(name, handler);
  }
  // Keeps the component whose block encloses this one. That is not the owner: Probe2 is owned by
  // the form but enclosed by Panel1.
  void SetParentComponent(TComponent* parent) override { enclosing = parent; }
  void Loaded() override {
    TComponent::Loaded();
    Log("loaded " + U8(Name()));
    // Thrown after the log line, so the log still shows which probe was reached.
    if (failInLoaded) throw EDatabaseError("Probe cannot open");
  }
  TNotifyEvent OnFire;
  AnsiString value;
  TComponent* enclosing = nullptr;
  // Static, so it can be set before the probes exist and holds for all of them. SetUp turns it off
  // again, or a failing test would spoil the next.
  static inline bool failInLoaded = false;
};

// The visual counterpart of TProbe: a bare QWidget that can be aligned and hold children, logging
// its loading and destruction.
class TProbePanel : public TWinControl {
 public:
  explicit TProbePanel(TComponent* owner) : TWinControl(owner, new QWidget) {}
  ~TProbePanel() override { Log("destroy " + U8(Name())); }
  const char* ClassName() const override { return "TProbePanel"; }
  void Loaded() override {
    TWinControl::Loaded();
    Log("loaded " + U8(Name()));
  }
};

// The window most tests build. Its constructor ties the names used in the layouts to members and
// handlers, so a layout can refer only to the names registered here or in a base class.
class TTestForm : public TForm {
 public:
  explicit TTestForm(TComponent* owner) : TForm(owner) {
    Layout(layoutPath);
    // Binds the pointer to the component of that name. The class must fit too: a TProbe called
    // Panel1 is refused with EReadError.
    Member("Probe1", Probe1);
    Member("Panel1", Panel1);
    Handler("FormCreate", &TTestForm::FormCreate);
    Handler("Probe1Fire", &TTestForm::Probe1Fire);
  }
  ~TTestForm() override { Log("destroy form " + U8(Name())); }
  void Loaded() override {
    // Logged before the base call, so the line marks the start of loading, ahead of the
    // components' own lines.
    Log("loaded form");
    TForm::Loaded();
  }
  void FormCreate(TObject*) {
    // Records the visibility at this moment, to show that OnCreate runs before the layout's
    // Visible = True takes effect.
    Log(std::string("create handler, visible ") + (Widget()->isVisible() ? "yes" : "no"));
    // Calling an empty std::function would throw, and most tests leave it unset.
    if (onCreate) onCreate();
  }
  void Probe1Fire(TObject* sender) {
    Log("fired by " + U8(static_cast<TComponent*>(sender)->Name()));
  }

  // Filled in while the layout is read and owned by the form; they stay null if the layout has no
  // such component.
  TProbe* Probe1 = nullptr;
  TProbePanel* Panel1 = nullptr;
  std::function<void()> onCreate;
  // Static because the constructor reads it, before a caller could set anything on the object.
  static inline std::string layoutPath;
};

class FormsTest : public ::testing::Test {
 protected:
  // Runs once for each suite, including those derived from this one, so registering the same
  // classes repeatedly has to be harmless.
  static void SetUpTestSuite() {
    RegisterVclComponents();
    RegisterComponentClass("TProbe", [](TComponent* o) -> TComponent* { return new TProbe(o); });
    RegisterComponentClass("TProbePanel",
                           [](TComponent* o) -> TComponent* { return new TProbePanel(o); });
  }
  void SetUp() override {
    g_log.clear();
    TProbe::failInLoaded = false;
    app_ = std::make_unique<TApplication>();
    // The title comes back as the caption of the error box in a later test.
    app_->SetTitle("Test Title");
  }
  void TearDown() override { app_.reset(); }
  std::unique_ptr<TApplication> app_;
};

// Probe2 sits inside Panel1 to tell owner from parent, and the two probes' values make the order
// of reading visible in the log.
const char* kLayout = R"(object testForm: TTestForm
  Caption = 'Test'
  ClientWidth = 300
  ClientHeight = 200
  Visible = True
  OnCreate = FormCreate
  object Probe1: TProbe
    Value = 'one'
    OnFire = Probe1Fire
  end
  object Panel1: TProbePanel
    Align = alTop
    Height = 30
    object Probe2: TProbe
      Value = 'two'
    end
  end
end
)";

TEST_F(FormsTest, BuildsInLayoutOrderThenLoadsThenCreatesThenShows) {
  TTestForm* form = CreateWindowFromText<TTestForm>(nullptr, kLayout);
  // All properties are set first, in the order of the text. Loading follows in the same order,
  // outer before inner, and only then the creation handler, with the window still hidden.
  EXPECT_EQ(g_log, (std::vector<std::string>{"set Probe1.Value", "set Probe2.Value", "loaded form",
                                             "loaded Probe1", "loaded Panel1", "loaded Probe2",
                                             "create handler, visible no"}));
  EXPECT_TRUE(form->Widget()->isVisible());
  EXPECT_EQ(U8(form->Name()), "testForm");
  EXPECT_EQ(form->Widget()->windowTitle().toStdString(), "Test");
  // Members, owners and nesting.
  ASSERT_NE(form->Probe1, nullptr);
  EXPECT_EQ(form->Probe1, form->FindComponent("Probe1"));
  EXPECT_EQ(form->Probe1->Owner(), form);
  // Looked up in lower case on purpose: component names are found regardless of case.
  auto* probe2 = static_cast<TProbe*>(form->FindComponent("probe2"));
  ASSERT_NE(probe2, nullptr);
  EXPECT_EQ(probe2->Owner(), form);
  EXPECT_EQ(probe2->enclosing, form->Panel1);
  EXPECT_EQ(form->Panel1->Parent(), form);
  EXPECT_EQ(form->Panel1->Widget()->parentWidget(), form->ClientWidget());
  // The event is bound to the form's handler.
  g_log.clear();
  form->Probe1->OnFire(form->Probe1);
  EXPECT_EQ(g_log, (std::vector<std::string>{"fired by Probe1"}));
  // Destroyed in the reverse of layout order, while the window is still whole.
  g_log.clear();
  delete form;
  // The form's destructor body runs first, then its components go, last made first.
  EXPECT_EQ(g_log, (std::vector<std::string>{"destroy form testForm", "destroy Probe2",
                                             "destroy Panel1", "destroy Probe1"}));
}

// One faulty layout: body is the text put into the form's block, className and message are the
// error expected from it.
struct BadBuild {
  const char* body;
  const char* className;
  const char* message;
};

// Lets the test framework show a case by its message instead of by raw pointers.
void PrintTo(const BadBuild& b, std::ostream* os) { *os << b.message; }

class FormsBuildErrors : public FormsTest, public ::testing::WithParamInterface<BadBuild> {};

TEST_P(FormsBuildErrors, NameTheCauseAndDestroyThePartlyBuiltWindow) {
  // A valid Probe1 comes before the faulty part, so something is already built when the error
  // strikes.
  const std::string layout = std::string("object f: TTestForm\n  Visible = True\n") +
                             "  object Probe1: TProbe\n  end\n" + GetParam().body + "end\n";
  try {
    CreateWindowFromText<TTestForm>(nullptr, layout);
    FAIL() << "no error";
  } catch (const Exception& e) {
    // Caught through the base class; ClassName still gives the class that was actually thrown.
    EXPECT_STREQ(e.ClassName(), GetParam().className);
    EXPECT_EQ(U8(e.Message()), GetParam().message);
  }
  // The form's destructor has logged, so the half-built window was destroyed although the caller
  // got no pointer to it.
  EXPECT_NE(std::find(g_log.begin(), g_log.end(), "destroy form f"), g_log.end());
  EXPECT_EQ(std::find(g_log.begin(), g_log.end(), "create handler, visible no"), g_log.end());
}

// Covers an unknown class, unknown properties and events, a handler the form did not register,
// values of the wrong kind and a component that does not fit its member. Reading errors name the
// place as component and property, as in "Table1.Foo"; an unknown class comes out as
// EClassNotFound without a place.
INSTANTIATE_TEST_SUITE_P(
    Table, FormsBuildErrors,
    ::testing::Values(
        BadBuild{"  object X: TNoSuchClass\n  end\n", "EClassNotFound",
                 "Class TNoSuchClass not found"},
        BadBuild{"  object Table1: TProbe\n    Foo = 1\n  end\n", "EReadError",
                 "Error reading Table1.Foo: Property Foo does not exist"},
        BadBuild{"  object P: TProbe\n    OnFire = Nowhere\n  end\n", "EReadError",
                 "Error reading P.OnFire: Method Nowhere not found"},
        BadBuild{"  object P: TProbe\n    OnNothing = FormCreate\n  end\n", "EReadError",
                 "Error reading P.OnNothing: Property OnNothing does not exist"},
        BadBuild{"  object P: TProbe\n    Tag = 'x'\n  end\n", "EReadError",
                 "Error reading P.Tag: Invalid property value (expected Integer)"},
        BadBuild{"  Width = 'wide'\n", "EReadError",
                 "Error reading f.Width: Invalid property value (expected Integer)"},
        BadBuild{"  object Panel1: TProbe\n  end\n", "EReadError",
                 "Error reading Panel1: TProbe is not of the member's class"},
        BadBuild{"  Font.Nonsense = 1\n", "EReadError",
                 "Error reading f.Font.Nonsense: Property Font.Nonsense does not exist"}));

TEST_F(FormsTest, AnErrorWhileLoadingLeavesWithItsOwnClass) {
  TProbe::failInLoaded = true;
  try {
    CreateWindowFromText<TTestForm>(nullptr, kLayout);
    FAIL();
  } catch (const EDatabaseError& e) {
    // Unlike a bad property value, an error from Loaded is not turned into EReadError.
    EXPECT_STREQ(e.ClassName(), "EDatabaseError");
  }
  // Probe1 is made first and so destroyed last; finding it at the end shows that the whole window
  // was taken down.
  EXPECT_EQ(g_log.back(), "destroy Probe1");
}

struct BoxCase {
  const char* message;
  const char* shown;
};
void PrintTo(const BoxCase& b, std::ostream* os) { *os << '"' << b.message << '"'; }
// Works on text alone, so it needs no application object.
class ErrorBoxTexts : public ::testing::TestWithParam<BoxCase> {};
TEST_P(ErrorBoxTexts, AppendAFullStopAfterCharactersAboveIt) {
  EXPECT_EQ(U8(ErrorBoxText(AnsiString::FromUtf8(GetParam().message))), GetParam().shown);
}
// The last character decides: whatever sorts above '.' gets a full stop. In ASCII ')', ',' and '-'
// come before '.', so these texts stay as they are, while '/' comes right after it and gets one,
// as do digits, letters and '?'. A text that ends in a full stop and an empty one are left alone.
INSTANTIATE_TEST_SUITE_P(
    Table, ErrorBoxTexts,
    ::testing::Values(BoxCase{"Field 'NAME' must have a value (NAME)",
                              "Field 'NAME' must have a value (NAME)"},
                      BoxCase{"Table1: Cannot open file", "Table1: Cannot open file."},
                      BoxCase{"Already ends.", "Already ends."}, BoxCase{"", ""},
                      BoxCase{"count 7", "count 7."}, BoxCase{"dash -", "dash -"},
                      BoxCase{"slash /", "slash /."}, BoxCase{"资产", "资产."},
                      BoxCase{"what?", "what?."}, BoxCase{"comma,", "comma,"}));

TEST(StartupErrorReport, NamesClassModuleAddressAndMessage) {
  // The address is just printed, not read: 0x1A2B is filled up to eight capital hex digits, and
  // null gives eight zeros.
  EXPECT_EQ(U8(StartupErrorText("EDBEngineError", "ledgerdesk", reinterpret_cast<void*>(0x1A2B),
                                "Table does not exist")),
            "Exception EDBEngineError in module ledgerdesk at 00001A2B.\nTable does not exist.");
  EXPECT_EQ(U8(StartupErrorText("EAbort", "m", nullptr, "done.")),
            "Exception EAbort in module m at 00000000.\ndone.");
  // With no message the line break stays and no full stop is added.
  EXPECT_EQ(U8(StartupErrorText("E", "m", nullptr, "")), "Exception E in module m at 00000000.\n");
}

TEST_F(FormsTest, AFailingCreationHandlerShowsTheErrorBoxAndTheWindowStillShows) {
  ModalAnswer answer("OK");
  TTestForm::layoutPath.clear();
  // The handler runs inside CreateWindowFromText, before the caller has a pointer, so the failing
  // action has to be set in a constructor.
  struct Failing : TTestForm {
    explicit Failing(TComponent* o) : TTestForm(o) {
      onCreate = [] { throw EDatabaseError("Table1: Cannot open file"); };
    }
  };
  TTestForm* form = CreateWindowFromText<Failing>(nullptr, kLayout);
  // The error went to the box instead of out of CreateWindowFromText, in contrast to one from
  // Loaded, which leaves it.
  EXPECT_EQ(answer.Seen().count, 1);
  EXPECT_EQ(answer.Seen().caption, "Test Title");
  EXPECT_EQ(answer.Seen().text, "Table1: Cannot open file.");
  EXPECT_EQ(answer.Seen().icon, QMessageBox::Critical);
  EXPECT_EQ(answer.Seen().buttons, (std::vector<std::string>{"OK"}));
  EXPECT_TRUE(form->Widget()->isVisible());
  delete form;
}

TEST_F(FormsTest, AnAbortLeavingAHandlerIsDropped) {
  ModalAnswer answer("OK");
  bool after = false;
  // Abort throws an exception that is meant to be silent: the dispatcher ends the handler without
  // a box, and the next event runs normally.
  DispatchEvent([] { Abort(); });
  DispatchEvent([&] { after = true; });
  // Gives a box that was merely queued the chance to appear before the count is read.
  QApplication::processEvents();
  EXPECT_EQ(answer.Seen().count, 0);
  EXPECT_TRUE(after);
}

// Puts a layout into a temporary file and points layoutPath at it, since CreateForm reads by path.
// The file goes away with this object, so it must outlive the CreateForm calls; layoutPath keeps
// the old name afterwards.
class TempLayout {
 public:
  explicit TempLayout(const std::string& text) {
    file_.open();
    file_.write(text.data(), static_cast<qint64>(text.size()));
    // Without the flush, a reader opening the file by name could miss text still in the buffer.
    file_.flush();
    TTestForm::layoutPath = file_.fileName().toStdString();
  }

 private:
  QTemporaryFile file_;
};

TEST_F(FormsTest, CreateFormStoresTheVariableAndTheFirstIsTheMainWindow) {
  TempLayout layout(kLayout);
  TTestForm* first = nullptr;
  TTestForm* second = nullptr;
  app_->CreateForm(first);
  app_->CreateForm(second);
  ASSERT_NE(first, nullptr);
  ASSERT_NE(second, nullptr);
  EXPECT_NE(first, second);
  EXPECT_EQ(app_->MainForm(), first);
  EXPECT_EQ(first->Owner(), app_.get());
  EXPECT_EQ(second->Owner(), app_.get());
  // Only the main window stands alone; the other belongs to it (no taskbar entry).
  EXPECT_EQ(first->Widget()->parentWidget(), nullptr);
  EXPECT_EQ(second->Widget()->parentWidget(), first->Widget());
  // It has a parent widget but remains a window of its own and is not embedded in the main one.
  EXPECT_TRUE(second->Widget()->isWindow());
  g_log.clear();
  // The application owns both windows, so this destroys them; first and second must not be used
  // from here on.
  app_.reset();
  // The newer window goes first, each with its components in reverse.
  EXPECT_EQ(g_log,
            (std::vector<std::string>{"destroy form testForm", "destroy Probe2", "destroy Panel1",
                                      "destroy Probe1", "destroy form testForm", "destroy Probe2",
                                      "destroy Panel1", "destroy Probe1"}));
}

TEST_F(FormsTest, AFailedCreateFormClearsTheVariable) {
  TempLayout layout("object f: TTestForm\n  object X: TMissing\n  end\nend\n");
  // A made-up non-null address that is not read through: finding null afterwards proves that
  // CreateForm wrote to the variable.
  TTestForm* var = reinterpret_cast<TTestForm*>(0x1);
  EXPECT_THROW(app_->CreateForm(var), EClassNotFound);
  EXPECT_EQ(var, nullptr);
  // The failed window is gone from its owner as well, and it did not become the main window.
  EXPECT_EQ(app_->ComponentCount(), 0);
  EXPECT_EQ(app_->MainForm(), nullptr);
}

TEST_F(FormsTest, AMissingLayoutResourceIsNamed) {
  // A path starting with ":/" names a Qt resource; this one does not exist, and the message must
  // repeat the path.
  TTestForm::layoutPath = ":/layouts/nothing-here.dfm";
  TTestForm* var = nullptr;
  try {
    app_->CreateForm(var);
    FAIL();
  } catch (const EResNotFound& e) {
    EXPECT_EQ(U8(e.Message()), "Resource :/layouts/nothing-here.dfm not found");
  }
  EXPECT_EQ(var, nullptr);
}

TEST_F(FormsTest, ClosingHidesASecondaryWindowAndEndsTheLoopFromTheMainWindow) {
  TempLayout layout(kLayout);
  TTestForm* main = nullptr;
  TTestForm* other = nullptr;
  app_->CreateForm(main);
  app_->CreateForm(other);
  other->Show();
  ASSERT_TRUE(other->Widget()->isVisible());
  other->Widget()->close();  // what the close box does
  EXPECT_FALSE(other->Widget()->isVisible());
  EXPECT_FALSE(app_->Terminated());
  // Run does not return until the loop ends, so the closing is put on a timer beforehand.
  QTimer::singleShot(20, [&] { main->Widget()->close(); });
  app_->Run();
  EXPECT_TRUE(app_->Terminated());
  EXPECT_EQ(app_->ExitCode(), 0);
  EXPECT_NE(other->Owner(), nullptr);  // nothing was destroyed by closing
}

TEST_F(FormsTest, AlignmentFillsTheClientAreaInTheClassicOrder) {
  // The order in the text is mixed up deliberately: Client comes first but must get what the
  // others leave, and Top2 comes before Top1 but must end below it, as its Top of 50 is greater
  // than 0.
  const char* layout = R"(object f: TTestForm
  ClientWidth = 300
  ClientHeight = 200
  object Client: TProbePanel
    Align = alClient
  end
  object Bottom: TProbePanel
    Align = alBottom
    Height = 40
  end
  object Top2: TProbePanel
    Top = 50
    Align = alTop
    Height = 10
  end
  object Top1: TProbePanel
    Top = 0
    Align = alTop
    Height = 30
  end
  object Left: TProbePanel
    Align = alLeft
    Width = 50
  end
  object Right: TProbePanel
    Align = alRight
    Width = 20
  end
  object Free: TProbePanel
    Left = 5
    Top = 6
    Width = 7
    Height = 8
  end
end
)";
  std::unique_ptr<TTestForm> form(CreateWindowFromText<TTestForm>(nullptr, layout));
  auto bounds = [&](const char* name) {
    return static_cast<TControl*>(form->FindComponent(name))->BoundsRect();
  };
  EXPECT_EQ(bounds("Top1"), QRect(0, 0, 300, 30));
  EXPECT_EQ(bounds("Top2"), QRect(0, 30, 300, 10));
  EXPECT_EQ(bounds("Bottom"), QRect(0, 160, 300, 40));
  // The sides get the height between the top strips and the bottom one: 200 - 30 - 10 - 40 = 120,
  // starting at 40.
  EXPECT_EQ(bounds("Left"), QRect(0, 40, 50, 120));
  EXPECT_EQ(bounds("Right"), QRect(280, 40, 20, 120));
  // Width 300 - 50 - 20 = 230, starting right of Left.
  EXPECT_EQ(bounds("Client"), QRect(50, 40, 230, 120));
  EXPECT_EQ(bounds("Free"), QRect(5, 6, 7, 8));
  EXPECT_EQ(static_cast<TControl*>(form->FindComponent("Client"))->Widget()->geometry(),
            QRect(50, 40, 230, 120));
  // A wider window: the aligned children follow.
  form->SetClientWidth(400);
  // 400 - 50 - 20 = 330.
  EXPECT_EQ(bounds("Client"), QRect(50, 40, 330, 120));
  EXPECT_EQ(bounds("Right"), QRect(380, 40, 20, 120));
  // A hidden child gives its place up.
  static_cast<TControl*>(form->FindComponent("Left"))->SetVisible(false);
  // With Left hidden the area starts at 0 and is 400 - 20 = 380 wide.
  EXPECT_EQ(bounds("Client"), QRect(0, 40, 380, 120));
}

TEST_F(FormsTest, PositionsAndSizesFollowTheRealTextHeight) {
  // The layout's text height is twice the real one: everything inside halves.
  TFont font;
  // Measured and not fixed, because the height depends on the fonts of the machine that runs the
  // test.
  const int real = QFontMetrics(font.ToQFont()).height();
  // PixelsPerInch is that of this screen, which leaves the text height as the only reason to
  // scale. ParentFont = False gives the panel a font of its own, so its halving can be seen too.
  const std::string layout =
      "object f: TTestForm\n  ClientWidth = 400\n  ClientHeight = 300\n"
      "  PixelsPerInch = " +
      std::to_string(ScreenPixelsPerInch()) + "\n  TextHeight = " + std::to_string(2 * real) +
      "\n  object Free: TProbePanel\n    Left = 100\n    Top = 40\n"
      "    Width = 60\n    Height = 20\n    ParentFont = False\n"
      "    Font.Height = -16\n  end\nend\n";
  std::unique_ptr<TTestForm> form(CreateWindowFromText<TTestForm>(nullptr, layout));
  auto* free = static_cast<TControl*>(form->FindComponent("Free"));
  EXPECT_EQ(free->BoundsRect(), QRect(50, 20, 30, 10));
  EXPECT_EQ(free->Font()->Height(), -8);
  EXPECT_EQ(form->ClientWidth(), 200);
  EXPECT_EQ(form->ClientHeight(), 150);
  // The form keeps the factor as a fraction, new height over designed height: here real / (2 *
  // real), one half.
  EXPECT_EQ(form->ScaleM(), real);
  EXPECT_EQ(form->ScaleD(), 2 * real);
  // The layout's own text height: nothing changes.
  std::unique_ptr<TTestForm> same(CreateWindowFromText<TTestForm>(
      nullptr, "object g: TTestForm\n  ClientWidth = 400\n  TextHeight = " + std::to_string(real) +
                   "\nend\n"));
  // Equal heights give a factor of one, so the width stays 400.
  EXPECT_EQ(same->ClientWidth(), 400);
}

TEST_F(FormsTest, AnotherScreenResolutionScalesTheWindowFont) {
  const int ppi = ScreenPixelsPerInch();
  TFont doubled;
  // The size that -11 becomes when the resolution doubles.
  doubled.SetHeight(-22);
  const int real = QFontMetrics(doubled.ToQFont()).height();
  // Designed at half this screen's resolution with the text height the doubled font has here.
  const std::string layout =
      "object f: TTestForm\n  Font.Height = -11\n  PixelsPerInch = " + std::to_string(ppi / 2) +
      "\n  TextHeight = " + std::to_string(real) +
      "\n  object Free: TProbePanel\n    Left = 10\n    Width = 30\n"
      "  end\nend\n";
  std::unique_ptr<TTestForm> form(CreateWindowFromText<TTestForm>(nullptr, layout));
  EXPECT_EQ(form->Font()->Height(), -22);
  EXPECT_EQ(static_cast<TControl*>(form->FindComponent("Free"))->BoundsRect().left(), 10);
  EXPECT_EQ(form->ScaleM(), form->ScaleD());
}

TEST_F(FormsTest, HintsWakeAfterHalfASecondAndStayTwoAndAHalf) {
  EXPECT_EQ(QApplication::style()->styleHint(QStyle::SH_ToolTip_WakeUpDelay), 500);
  std::unique_ptr<TTestForm> form(CreateWindowFromText<TTestForm>(nullptr, R"(object f: TTestForm
  Visible = True
  object A: TProbePanel
    Width = 50
    Height = 20
    Hint = 'short|long'
    ShowHint = True
  end
end
)"));
  QWidget* w = static_cast<TControl*>(form->FindComponent("A"))->Widget();
  QApplication::processEvents();
  // Made by hand, so the test need not rest the mouse over the panel for half a second.
  QHelpEvent help(QEvent::ToolTip, QPoint(5, 5), w->mapToGlobal(QPoint(5, 5)));
  QApplication::sendEvent(w, &help);
  ASSERT_TRUE(QToolTip::isVisible());
  // Only the part before the bar is shown as the hint.
  EXPECT_EQ(QToolTip::text().toStdString(), "short");
  QElapsedTimer clock;
  // The hint must still be there after 2 seconds and be gone before 5. The wide limits around two
  // and a half leave room for a slow machine; the second loop ends as soon as the hint does.
  clock.start();
  while (clock.elapsed() < 2000) QApplication::processEvents(QEventLoop::AllEvents, 20);
  EXPECT_TRUE(QToolTip::isVisible());
  while (QToolTip::isVisible() && clock.elapsed() < 5000)
    QApplication::processEvents(QEventLoop::AllEvents, 20);
  EXPECT_FALSE(QToolTip::isVisible());
}

TEST_F(FormsTest, AWindowSmallerThanItsControlsScrollsToThem) {
  std::unique_ptr<TTestForm> form(CreateWindowFromText<TTestForm>(nullptr, R"(object f: TTestForm
  ClientWidth = 200
  ClientHeight = 100
  object Far: TProbePanel
    Left = 300
    Top = 150
    Width = 40
    Height = 20
  end
  object Fill: TProbePanel
    Align = alTop
    Height = 10
  end
end
)"));
  form->Show();
  QApplication::processEvents();
  // The client area grows to reach the far corner of the outermost control: 300 + 40 = 340 by 150
  // + 20 = 170, though the window was asked to be 200 by 100.
  EXPECT_EQ(form->ClientRect(), QRect(0, 0, 340, 170));
  EXPECT_EQ(form->ClientWidget()->size(), QSize(340, 170));
  // The client widget scrolls inside this area, which is the central widget of the main window.
  auto* area =
      qobject_cast<QScrollArea*>(static_cast<QMainWindow*>(form->Widget())->centralWidget());
  ASSERT_NE(area, nullptr);
  EXPECT_TRUE(area->horizontalScrollBar()->isVisible());
  EXPECT_TRUE(area->verticalScrollBar()->isVisible());
  // The far control keeps its place; an aligned one spans the whole scrolled width.
  EXPECT_EQ(static_cast<TControl*>(form->FindComponent("Far"))->BoundsRect(),
            QRect(300, 150, 40, 20));
  EXPECT_EQ(static_cast<TControl*>(form->FindComponent("Fill"))->BoundsRect(),
            QRect(0, 0, 340, 10));
  // Large enough: no scroll bars.
  form->SetClientWidth(400);
  form->SetClientHeight(300);
  QApplication::processEvents();
  // 400 by 300 is more than the 340 by 170 needed, so the client area takes the window's size
  // again.
  EXPECT_EQ(form->ClientWidget()->size(), QSize(400, 300));
  EXPECT_FALSE(area->horizontalScrollBar()->isVisible());
}

TEST_F(FormsTest, TheFirstFocusAndTabFollowTheTabOrderIntoContainers) {
  // The tree is made last but comes first; the panel takes no focus itself, its button does.
  const std::string layout = R"(object f: TTestForm
  ClientWidth = 300
  ClientHeight = 200
  object Strip: TPanel
    Align = alTop
    Height = 33
    TabOrder = 1
    object Button1: TButton
      Left = 2
      Top = 2
      TabOrder = 0
    end
  end
  object Button2: TButton
    Left = 250
    Top = 100
    TabOrder = 2
  end
  object Tree1: TTreeView
    Align = alLeft
    TabOrder = 0
    Enabled = %s
  end
end
)";
  ;
  struct Case {
    const char* treeEnabled;
    const char* focused;
    // Where Tab goes from there: into the panel before on to the window's next control.
    std::vector<const char*> tabs;
  };
  // With the tree enabled, its TabOrder of 0 wins although it is made last. Disabled, it is passed
  // over both for the first focus and in the round, so the panel's button leads and two controls
  // remain.
  const Case cases[] = {{"True", "Tree1", {"Button1", "Button2", "Tree1"}},
                        {"False", "Button1", {"Button2", "Button1"}}};
  for (const Case& c : cases) {
    std::string text = layout;
    // Puts True or False in place of the "%s" mark; the text is copied for each case so that the
    // mark is there again.
    text.replace(text.find("%s"), 2, c.treeEnabled);
    std::unique_ptr<TTestForm> form(CreateWindowFromText<TTestForm>(nullptr, text));
    form->Show();
    // A window gets its keyboard focus only once it is active, so the checks would fail at random
    // without the wait.
    ASSERT_TRUE(QTest::qWaitForWindowActive(form->Widget()));
    auto* expected = dynamic_cast<TWinControl*>(form->FindComponent(c.focused));
    ASSERT_NE(expected, nullptr);
    EXPECT_TRUE(expected->Focused()) << c.focused;
    for (const char* next : c.tabs) {
      // Sent to whatever has the focus now, so each press continues from where the last one led.
      QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
      EXPECT_TRUE(dynamic_cast<TWinControl*>(form->FindComponent(next))->Focused()) << next;
    }
  }
}

// Laid out like the main window: the controls are made in another order than their tab
// order, two trees (widgets with children of their own), a panel holding two buttons, a panel
// and a splitter with no tab order at all.
TEST_F(FormsTest, TabAndShiftTabWalkTheControlsInTabOrderAndRoundAgain) {
  std::unique_ptr<TTestForm> form(CreateWindowFromText<TTestForm>(nullptr, R"(object f: TTestForm
  ClientWidth = 400
  ClientHeight = 300
  object Bar: TPanel
    Align = alTop
    Height = 20
  end
  object Strip: TPanel
    Align = alTop
    Height = 33
    TabOrder = 2
    object Button1: TButton
      Left = 2
      Top = 2
      TabOrder = 0
    end
    object Button2: TButton
      Left = 100
      Top = 2
      TabOrder = 1
    end
  end
  object Nav: TPanel
    Left = 300
    Top = 20
    TabOrder = 4
  end
  object Tree1: TTreeView
    Align = alLeft
    TabOrder = 0
  end
  object Split: TSplitter
    Align = alLeft
  end
  object Tree2: TTreeView
    Align = alClient
    TabOrder = 3
  end
end
)"));
  form->Show();
  ASSERT_TRUE(QTest::qWaitForWindowActive(form->Widget()));
  auto control = [&](const char* name) {
    return dynamic_cast<TWinControl*>(form->FindComponent(name))->Widget();
  };
  // Presses Tab, or Shift+Tab, five times and notes where the focus lands. With four controls in
  // the round, the fifth press shows that it starts over.
  auto walk = [&](bool back) {
    std::vector<std::string> seen;
    for (int i = 0; i < 5; ++i) {
      QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab,
                      back ? Qt::ShiftModifier : Qt::NoModifier);
      const QWidget* now = QApplication::focusWidget();
      // An unexpected widget is noted by its Qt class, so a failure tells what caught the focus,
      // for instance a child inside a tree.
      std::string name = now ? now->metaObject()->className() : "nothing";
      for (const char* n : {"Tree1", "Button1", "Button2", "Tree2"})
        if (now == control(n)) name = n;
      seen.push_back(name);
    }
    return seen;
  };
  using Names = std::vector<std::string>;
  // The expected walks all count from Tree1; the later ones set the focus back there first.
  ASSERT_EQ(QApplication::focusWidget(), control("Tree1"));
  EXPECT_EQ(walk(false), (Names{"Button1", "Button2", "Tree2", "Tree1", "Button1"}));
  control("Tree1")->setFocus();
  EXPECT_EQ(walk(true), (Names{"Tree2", "Button2", "Button1", "Tree1", "Tree2"}));
  // A control that is not shown is passed over.
  dynamic_cast<TControl*>(form->FindComponent("Button1"))->SetVisible(false);
  control("Tree1")->setFocus();
  // Three controls are left, so five presses go round once and then two further.
  EXPECT_EQ(walk(false), (Names{"Button2", "Tree2", "Tree1", "Button2", "Tree2"}));
}

TEST_F(FormsTest, MovingAWindowNearTheScreenEdgeSnapsItThere) {
  std::unique_ptr<TTestForm> form(CreateWindowFromText<TTestForm>(
      nullptr,
      "object f: TTestForm\n  ScreenSnap = True\n  SnapBuffer = 10\n  Left = 100\n"
      "  Top = 100\nend\n"));
  form->Show();
  QApplication::processEvents();
  // 7 and 9 are both within the SnapBuffer of 10, so both sides go to 0. The move to 40, 50
  // further down is outside it and stays as asked.
  form->Widget()->move(7, 9);
  QApplication::processEvents();
  EXPECT_EQ(form->Widget()->frameGeometry().topLeft(), QPoint(0, 0));
  EXPECT_EQ(form->Left(), 0);
  EXPECT_EQ(form->Top(), 0);
  form->Widget()->move(40, 50);
  QApplication::processEvents();
  EXPECT_EQ(form->Widget()->frameGeometry().topLeft(), QPoint(40, 50));
  EXPECT_EQ(form->Left(), 40);
}

TEST_F(FormsTest, HintsFollowTheParentUnlessTheControlHasItsOwnSetting) {
  std::unique_ptr<TTestForm> form(CreateWindowFromText<TTestForm>(nullptr, R"(object f: TTestForm
  ShowHint = True
  object A: TProbePanel
    Hint = 'short|long'
  end
  object B: TProbePanel
    ShowHint = False
  end
end
)"));
  auto* a = static_cast<TControl*>(form->FindComponent("A"));
  auto* b = static_cast<TControl*>(form->FindComponent("B"));
  // A says nothing about ShowHint and takes the form's True; B's own False wins over it.
  EXPECT_TRUE(a->EffectiveShowHint());
  EXPECT_FALSE(b->EffectiveShowHint());
  EXPECT_EQ(U8(GetShortHint(a->Hint())), "short");
  // Without a bar the whole text is the short hint.
  EXPECT_EQ(U8(GetShortHint("plain")), "plain");
}

// The flags passed in, the button to press, the buttons expected in the box and the id expected
// back.
struct BoxButtons {
  int flags;
  const char* click;
  std::vector<std::string> buttons;
  int result;
};
void PrintTo(const BoxButtons& b, std::ostream* os) { *os << b.flags << ' ' << b.click; }
class MessageBoxes : public FormsTest, public ::testing::WithParamInterface<BoxButtons> {};
TEST_P(MessageBoxes, ShowTheClassicButtonsAndAnswerWithTheirIds) {
  ModalAnswer answer(GetParam().click);
  // Returns only after the answer object has pressed the button, so what it saw of the box can be
  // read right after.
  EXPECT_EQ(app_->MessageBox("Sure?", "Caption", GetParam().flags), GetParam().result);
  EXPECT_EQ(answer.Seen().buttons, GetParam().buttons);
  EXPECT_EQ(answer.Seen().caption, "Caption");
  EXPECT_EQ(answer.Seen().text, "Sure?");
}
INSTANTIATE_TEST_SUITE_P(
    Table, MessageBoxes,
    ::testing::Values(BoxButtons{MB_OK, "OK", {"OK"}, IDOK},
                      BoxButtons{
                          MB_OKCANCEL | MB_ICONQUESTION, "Cancel", {"OK", "Cancel"}, IDCANCEL},
                      BoxButtons{MB_YESNO, "No", {"Yes", "No"}, IDNO},
                      BoxButtons{MB_YESNOCANCEL, "Yes", {"Yes", "No", "Cancel"}, IDYES}));

TEST_F(FormsTest, AMessageBoxStandsInTheMiddleOfTheScreenNotOfItsWindow) {
  QWidget window;
  // Small and near the corner, so the middle of the window is far from the middle of the screen.
  window.setGeometry(10, 10, 200, 120);
  window.show();
  window.activateWindow();
  QApplication::processEvents();
  // The window has to be the active one, or the test would not show that the box ignores it.
  ASSERT_EQ(QApplication::activeWindow(), &window);
  ModalAnswer answer("OK");
  app_->MessageBox("A longer text, so that the box is wider than its smallest size", "Caption",
                   MB_OK | MB_ICONSTOP);
  const QPoint off =
      answer.Seen().frame.center() - QGuiApplication::primaryScreen()->availableGeometry().center();
  // Whole-number halving can shift a centre slightly in each direction, hence the leeway of 2 for
  // both axes together.
  EXPECT_LE(off.manhattanLength(), 2)
      << "box at " << answer.Seen().frame.x() << "," << answer.Seen().frame.y();
}

TEST_F(FormsTest, ATimerFromTheLayoutTicksThroughItsHandler) {
  struct TimerForm : TForm {
    explicit TimerForm(TComponent* o) : TForm(o) {
      Member("Timer1", Timer1);
      Handler("Timer1Timer", &TimerForm::Timer1Timer);
    }
    void Timer1Timer(TObject*) {
      // The handler stops the timer on the second tick, which needs the Timer1 member to be bound
      // from the layout.
      if (++ticks == 2) Timer1->SetEnabled(false);
    }
    TTimer* Timer1 = nullptr;
    int ticks = 0;
  };
  std::unique_ptr<TimerForm> form(CreateWindowFromText<TimerForm>(nullptr, R"(object f: TimerForm
  object Timer1: TTimer
    Interval = 10
    OnTimer = Timer1Timer
  end
end
)"));
  ASSERT_TRUE(form->Timer1->Running());
  // At most 200 rounds of 2 ms or more, at least 0.4 s for two ticks of 10 ms, so a dead timer
  // fails the test instead of hanging it.
  for (int i = 0; i < 200 && form->ticks < 2; ++i) {
    QApplication::processEvents(QEventLoop::AllEvents, 5);
    std::this_thread::sleep_for(std::chrono::milliseconds(2));
  }
  EXPECT_EQ(form->ticks, 2);
  EXPECT_FALSE(form->Timer1->Running());
}

TEST_F(FormsTest, ATimerThatThePlatformRefusesRaisesOutOfResources) {
  TTimer timer(nullptr);
  timer.SetOnTimer([](TObject*) {});
  try {
    // The largest 32-bit value, beyond the signed range that Qt's timer intervals have. The
    // handler is set beforehand, so the error is expected from this call.
    timer.SetInterval(0xFFFFFFFFu);
    FAIL();
  } catch (const EOutOfResources& e) {
    EXPECT_EQ(U8(e.Message()), "Not enough timers available");
  }
}

// A null value stands for the variable not being set at all.
struct ShowCase {
  const char* value;
  TStartShow show;
};
// Printing a null char pointer is undefined, so the unset case gets a word.
void PrintTo(const ShowCase& b, std::ostream* os) { *os << (b.value ? b.value : "unset"); }
class StartShowCases : public ::testing::TestWithParam<ShowCase> {};
TEST_P(StartShowCases, MapTheStartingRequest) {
  if (GetParam().value) {
    setenv("LEDGERDESK_SHOW", GetParam().value, 1);
  } else {
    unsetenv("LEDGERDESK_SHOW");
  }
  EXPECT_EQ(StartShowFromEnvironment(), GetParam().show);
  // Cleared again, so the value does not leak into tests that run later in the same process.
  unsetenv("LEDGERDESK_SHOW");
}
// Both words and numbers are accepted, and a word that is not known counts as a normal start.
INSTANTIATE_TEST_SUITE_P(Table, StartShowCases,
                         ::testing::Values(ShowCase{nullptr, TStartShow::Normal},
                                           ShowCase{"Maximized", TStartShow::Maximized},
                                           ShowCase{"3", TStartShow::Maximized},
                                           ShowCase{"minimised", TStartShow::MinimizedNoActivate},
                                           ShowCase{"7", TStartShow::MinimizedNoActivate},
                                           ShowCase{"normal", TStartShow::Normal},
                                           ShowCase{"sideways", TStartShow::Normal}));

class StartShowStates : public FormsTest,
                        public ::testing::WithParamInterface<std::pair<TStartShow, TWindowState>> {
};
TEST_P(StartShowStates, ApplyToTheMainWindowWhenTheLoopStarts) {
  TempLayout layout(kLayout);
  TTestForm* main = nullptr;
  app_->CreateForm(main);
  // Must be set before Run, which applies it to the main window as the loop begins.
  app_->SetStartShow(GetParam().first);
  QTimer::singleShot(20, [&] { app_->Terminate(); });
  app_->Run();
  // Holds for the minimized start too: the form counts as visible in that state.
  EXPECT_TRUE(main->Visible());
  EXPECT_EQ(main->WindowState(), GetParam().second);
}
INSTANTIATE_TEST_SUITE_P(Table, StartShowStates,
                         ::testing::Values(std::pair{TStartShow::Normal, wsNormal},
                                           std::pair{TStartShow::Maximized, wsMaximized},
                                           std::pair{TStartShow::MinimizedNoActivate,
                                                     wsMinimized}));

TEST(Program, AnErrorLeavingTheProgramBlockGivesTheApplicationErrorAndCodeOne) {
  RegisterVclComponents();
  int argc = 1;
  // A writable array, because argv takes char* and not a string literal.
  char name[] = "vcl_tests";
  char* argv[] = {name, nullptr};
  TProgram program(argc, argv);
  ModalAnswer answer("OK");
  const int code = program.Run([] {
    // The title is set before the error, yet the box below is headed "Application Error" and not
    // "T".
    Application->SetTitle("T");
    throw EClassNotFound("Class TFoo not found");
  });
  EXPECT_EQ(code, 1);
  EXPECT_EQ(answer.Seen().caption, "Application Error");
  EXPECT_EQ(answer.Seen().icon, QMessageBox::Critical);
  // A search from position 0 that must match there, that is, a test of how the text begins. The
  // address after it differs between runs, so it is left out and the end is checked separately.
  EXPECT_EQ(answer.Seen().text.rfind("Exception EClassNotFound in module vcl_tests at ", 0), 0u)
      << answer.Seen().text;
  EXPECT_NE(answer.Seen().text.find(".\nClass TFoo not found."), std::string::npos);
}

TEST(Program, ANormalEndGivesCodeZero) {
  int argc = 1;
  char name[] = "vcl_tests";
  char* argv[] = {name, nullptr};
  TProgram program(argc, argv);
  EXPECT_EQ(program.Run([] {
    // Queued before Run, which would otherwise not return.
    QTimer::singleShot(10, [] { Application->Terminate(); });
    Application->Run();
  }),
            0);
}

// Qt puts the C library into the desktop's locale, whose numbers may take a decimal comma;
// the program's own number texts (grid cells, layouts) keep the point all the same.
TEST(Program, NumbersKeepTheirPointInADesktopLocaleWithADecimalComma) {
  QTemporaryDir locales;
  QProcess make;
  // Makes the locale in a temporary folder, so the test does not depend on which locales are
  // installed. If the tool is absent or fails, the test is skipped.
  make.start("localedef", {"-i", "de_DE", "-f", "UTF-8", locales.filePath("de_DE.UTF-8")});
  if (!make.waitForFinished(60000) || make.exitCode() != 0)
    GTEST_SKIP() << "cannot make a German locale (localedef, package locales)";
  // Tells the C library to look for locales in that folder; it must be set before setlocale is
  // called.
  setenv("LOCPATH", locales.path().toLocal8Bit().constData(), 1);
  // A null argument only asks for the current locale. The answer is copied, as later calls may
  // overwrite the library's buffer.
  const std::string before = std::setlocale(LC_ALL, nullptr);
  ASSERT_NE(std::setlocale(LC_ALL, "de_DE.UTF-8"), nullptr);
  char probe[16];
  std::snprintf(probe, sizeof probe, "%.1f", 1.5);
  // Without this proof that the comma is in force, the checks below could pass without testing
  // anything.
  ASSERT_STREQ(probe, "1,5");  // what the C library does in that locale

  {
    // Created while the comma locale is in force, and gone again at the end of the block, before
    // the old locale is put back.
    TApplication app;
    EXPECT_EQ(U8(FloatToStr(4599.5)), "4599.5");
    EXPECT_DOUBLE_EQ(StrToFloat("1299.25"), 1299.25);
    EXPECT_DOUBLE_EQ(ParseLayout("object F: TForm\n  Ratio = 1.5\nend\n").properties[0].value.real,
                     1.5);
  }
  // The locale belongs to the whole process, so later tests would inherit it if it were not
  // restored.
  std::setlocale(LC_ALL, before.c_str());
  unsetenv("LOCPATH");
}

}  // namespace
