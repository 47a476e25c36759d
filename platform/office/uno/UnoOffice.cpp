// The office module: ldoffice::Office and friends over LibreOffice's UNO API. Loaded by
// the program at the first connection, so that only this library links the office's own
// libraries. Every UNO exception is turned into std::runtime_error here; no UNO type
// crosses the boundary.
//
// The connection is made by hand (connector + URP bridge) rather than through the URL
// resolver, so that the bridge can be disposed: that is what frees a quit request that the
// office does not answer.

#include <chrono>
#include <condition_variable>
#include <csignal>
#include <mutex>
#include <stdexcept>
#include <thread>

#include <com/sun/star/awt/XWindow.hpp>
#include <com/sun/star/beans/PropertyValue.hpp>
#include <com/sun/star/beans/XPropertySet.hpp>
#include <com/sun/star/bridge/BridgeFactory.hpp>
#include <com/sun/star/bridge/XBridge.hpp>
#include <com/sun/star/connection/Connector.hpp>
#include <com/sun/star/connection/NoConnectException.hpp>
#include <com/sun/star/container/XIndexAccess.hpp>
#include <com/sun/star/frame/Desktop.hpp>
#include <com/sun/star/frame/XController.hpp>
#include <com/sun/star/frame/XDesktop2.hpp>
#include <com/sun/star/frame/XFrame.hpp>
#include <com/sun/star/frame/XModel.hpp>
#include <com/sun/star/frame/XTitle.hpp>
#include <com/sun/star/lang/DisposedException.hpp>
#include <com/sun/star/lang/XComponent.hpp>
#include <com/sun/star/sheet/XCellRangeData.hpp>
#include <com/sun/star/sheet/XSheetCellCursor.hpp>
#include <com/sun/star/sheet/XSheetCellRange.hpp>
#include <com/sun/star/sheet/XSpreadsheet.hpp>
#include <com/sun/star/sheet/XSpreadsheetDocument.hpp>
#include <com/sun/star/table/CellContentType.hpp>
#include <com/sun/star/table/XCell.hpp>
#include <com/sun/star/table/XCellCursor.hpp>
#include <com/sun/star/table/XCellRange.hpp>
#include <com/sun/star/text/XText.hpp>
#include <com/sun/star/uno/XComponentContext.hpp>
#include <com/sun/star/util/XCloseable.hpp>
#include <cppuhelper/bootstrap.hxx>
#include <cppuhelper/exc_hlp.hxx>
#include <rtl/bootstrap.hxx>
#include <rtl/math.hxx>
#include <rtl/ustring.hxx>

#include "platform/office/OfficeBridge.h"

namespace css = com::sun::star;
using css::uno::Any;
using css::uno::Reference;
using css::uno::Sequence;
using css::uno::UNO_QUERY;
using css::uno::UNO_QUERY_THROW;
using rtl::OString;
using rtl::OUString;

namespace {

OUString ToOUString(const std::string& utf8) {
  return OUString(utf8.data(), static_cast<sal_Int32>(utf8.size()), RTL_TEXTENCODING_UTF8);
}

std::string ToUtf8(const OUString& s) {
  OString o = OUStringToOString(s, RTL_TEXTENCODING_UTF8);
  return std::string(o.getStr(), static_cast<std::size_t>(o.getLength()));
}

// The office's message, or the exception's type name when it gave none. The office ends
// its messages with the place in its own sources ("... at ./dir/file.cxx:123"), which
// means nothing to our user.
[[noreturn]] void Rethrow(const css::uno::Exception& e) {
  std::string text = ToUtf8(e.Message);
  if (std::size_t at = text.rfind("at ./"); at != std::string::npos &&
                                            (at == 0 || text[at - 1] == ' ') &&
                                            text.find(' ', at + 3) == std::string::npos)
    text.erase(at == 0 ? 0 : at - 1);
  if (text.empty()) {
    Any a = cppu::getCaughtException();
    text = ToUtf8(a.getValueTypeName());
  }
  throw std::runtime_error(text);
}

template <typename Fn>
auto Guard(Fn&& fn) -> decltype(fn()) {
  try {
    return fn();
  } catch (const css::uno::Exception& e) {
    Rethrow(e);
  }
}

// The local side of UNO, made once. Without URE_BOOTSTRAP naming the office's own
// fundamentalrc, the context lacks the office's types.
Reference<css::uno::XComponentContext> LocalContext() {
  static Reference<css::uno::XComponentContext> ctx = [] {
    // An office that goes away mid-call must end that call with an error, not end this
    // process: writes to its closed pipe then fail instead of raising SIGPIPE.
    std::signal(SIGPIPE, SIG_IGN);
    rtl::Bootstrap::set("URE_BOOTSTRAP",
                        "vnd.sun.star.pathname:" LD_LO_PROGRAM_DIR "/fundamentalrc");
    return cppu::defaultBootstrap_InitialComponentContext();
  }();
  return ctx;
}

Any TextAny(const std::string& text) { return Any(ToOUString(text)); }

class UnoSheet : public ldoffice::Sheet {
 public:
  UnoSheet(const Reference<css::sheet::XSpreadsheet>& sheet,
           const Reference<css::beans::XPropertySet>& doc)
      : sheet_(sheet), doc_(doc) {}

  // Without an undo copy and a row height pass per call, a row costs a third less.
  void BeginWrites() override { SetDocumentFlags(false); }
  void EndWrites() override { SetDocumentFlags(true); }

  void SetText(int row, int col, const std::string& text) override {
    Guard([&] {
      Reference<css::text::XText> cell(sheet_->getCellByPosition(col, row), UNO_QUERY_THROW);
      cell->setString(ToOUString(text));
    });
  }

  // A record's row: a cursor one row high is kept and moved down a row at a time, so that a
  // record costs two calls that make no new objects in the office (a range per row would
  // cost a new range, an interface query and a release on top).
  void SetRowTexts(int row, int col, const std::vector<std::string>& texts) override {
    if (texts.empty()) return;
    const int width = static_cast<int>(texts.size());
    Sequence<Any> line(width);
    Any* cell = line.getArray();
    for (const std::string& t : texts) *cell++ = TextAny(t);
    Sequence<Sequence<Any>> data(&line, 1);
    Guard([&] {
      if (rowData_.is() && width == rowWidth_ && col == rowCol_ && row == rowRow_ + 1) {
        rowCursor_->gotoOffset(0, 1);
      } else if (!rowData_.is() || width != rowWidth_ || col != rowCol_ || row != rowRow_) {
        rowData_.clear();
        Reference<css::sheet::XSheetCellRange> range(
            sheet_->getCellRangeByPosition(col, row, col + width - 1, row), UNO_QUERY_THROW);
        rowCursor_.set(sheet_->createCursorByRange(range), UNO_QUERY_THROW);
        rowData_.set(rowCursor_, UNO_QUERY_THROW);
        rowWidth_ = width;
        rowCol_ = col;
      }
      rowRow_ = row;
      rowData_->setDataArray(data);
    });
  }

  // A string element of a data array is stored as text, never parsed as a formula.
  void SetBlockTexts(int row, int col, const std::vector<std::vector<std::string>>& rows) override {
    if (rows.empty() || rows[0].empty()) return;
    const int width = static_cast<int>(rows[0].size());
    Sequence<Sequence<Any>> data(static_cast<sal_Int32>(rows.size()));
    Sequence<Any>* out = data.getArray();
    for (const auto& r : rows) {
      if (static_cast<int>(r.size()) != width) throw std::runtime_error("Rows of unequal length");
      Sequence<Any> line(width);
      Any* cell = line.getArray();
      for (const std::string& t : r) *cell++ = TextAny(t);
      *out++ = line;
    }
    Guard([&] {
      Reference<css::sheet::XCellRangeData> range(
          sheet_->getCellRangeByPosition(col, row, col + width - 1,
                                         row + static_cast<int>(rows.size()) - 1),
          UNO_QUERY_THROW);
      range->setDataArray(data);
    });
  }

  std::vector<std::vector<std::string>> Texts(int row, int col, int rows, int cols) override {
    return Guard([&] {
      Reference<css::sheet::XCellRangeData> range(
          sheet_->getCellRangeByPosition(col, row, col + cols - 1, row + rows - 1),
          UNO_QUERY_THROW);
      std::vector<std::vector<std::string>> result;
      for (const Sequence<Any>& line : range->getDataArray()) {
        std::vector<std::string>& r = result.emplace_back();
        for (const Any& v : line) {
          OUString s;
          double d = 0;
          if (v >>= s) {
            r.push_back(ToUtf8(s));
          } else if (v >>= d) {
            r.push_back(ToUtf8(rtl::math::doubleToUString(d, rtl_math_StringFormat_Automatic,
                                                          rtl_math_DecimalPlaces_Max, '.', true)));
          } else {
            r.emplace_back();
          }
        }
      }
      return result;
    });
  }

  std::string Kind(int row, int col) override {
    return Guard([&]() -> std::string {
      switch (sheet_->getCellByPosition(col, row)->getType()) {
        case css::table::CellContentType_EMPTY:
          return "empty";
        case css::table::CellContentType_VALUE:
          return "value";
        case css::table::CellContentType_TEXT:
          return "text";
        default:
          return "formula";
      }
    });
  }

 private:
  void SetDocumentFlags(bool on) {
    Guard([&] {
      doc_->setPropertyValue("IsUndoEnabled", Any(on));
      doc_->setPropertyValue("IsAdjustHeightEnabled", Any(on));
    });
  }

  Reference<css::sheet::XSpreadsheet> sheet_;
  Reference<css::beans::XPropertySet> doc_;
  Reference<css::table::XCellCursor> rowCursor_;
  Reference<css::sheet::XCellRangeData> rowData_;
  int rowRow_ = -1, rowCol_ = -1, rowWidth_ = 0;
};

class UnoBook : public ldoffice::Book {
 public:
  explicit UnoBook(const Reference<css::lang::XComponent>& doc) : doc_(doc) {}

  int SheetCount() override {
    return Guard([&] { return Sheets()->getCount(); });
  }

  std::unique_ptr<ldoffice::Sheet> SheetAt(int index) override {
    return Guard([&] {
      Reference<css::sheet::XSpreadsheet> sheet(Sheets()->getByIndex(index), UNO_QUERY_THROW);
      return std::make_unique<UnoSheet>(sheet,
                                        Reference<css::beans::XPropertySet>(doc_, UNO_QUERY_THROW));
    });
  }

  bool SetTitle(const std::string& title) override {
    return WhileOpen([&] { Title_()->setTitle(ToOUString(title)); });
  }

  std::string Title() override {
    return Guard([&] { return ToUtf8(Title_()->getTitle()); });
  }

  bool SetVisible(bool visible) override {
    return WhileOpen([&] { Frame()->getContainerWindow()->setVisible(visible); });
  }

  void Close() override {
    Guard([&] {
      Reference<css::util::XCloseable> c(doc_, UNO_QUERY_THROW);
      c->close(true);
    });
  }

 private:
  // Runs fn on the document; false when the document has been closed: its model then
  // refuses every call with DisposedException naming itself. (A bridge that went with
  // its office names no document.)
  template <typename Fn>
  bool WhileOpen(Fn&& fn) {
    try {
      fn();
      return true;
    } catch (const css::lang::DisposedException& e) {
      if (e.Context.is() && e.Context == doc_) return false;
      Rethrow(e);
    } catch (const css::uno::Exception& e) {
      Rethrow(e);
    }
  }

  Reference<css::container::XIndexAccess> Sheets() {
    Reference<css::sheet::XSpreadsheetDocument> doc(doc_, UNO_QUERY_THROW);
    return Reference<css::container::XIndexAccess>(doc->getSheets(), UNO_QUERY_THROW);
  }
  Reference<css::frame::XFrame> Frame() {
    Reference<css::frame::XModel> model(doc_, UNO_QUERY_THROW);
    Reference<css::frame::XController> controller = model->getCurrentController();
    if (!controller.is()) throw std::runtime_error("The document has no window");
    return controller->getFrame();
  }
  Reference<css::frame::XTitle> Title_() {
    return Reference<css::frame::XTitle>(Frame(), UNO_QUERY_THROW);
  }

  Reference<css::lang::XComponent> doc_;
};

class UnoOffice : public ldoffice::Office {
 public:
  UnoOffice(const Reference<css::bridge::XBridge>& bridge,
            const Reference<css::frame::XDesktop2>& desktop)
      : bridge_(bridge), desktop_(desktop) {}

  ~UnoOffice() override {
    desktop_.clear();
    DisposeBridge();
  }

  std::unique_ptr<ldoffice::Book> AddBook(bool visible) override {
    return Guard([&] {
      Sequence<css::beans::PropertyValue> args(1);
      args.getArray()[0] = css::beans::PropertyValue("Hidden", 0, Any(!visible),
                                                     css::beans::PropertyState_DIRECT_VALUE);
      Reference<css::lang::XComponent> doc =
          desktop_->loadComponentFromURL("private:factory/scalc", "_blank", 0, args);
      if (!doc.is()) throw std::runtime_error("The office made no new document");
      return std::make_unique<UnoBook>(doc);
    });
  }

  // terminate() does not return while the office's own "save?" dialog is open, so it runs
  // on a thread of its own; past the bound the bridge is disposed, which ends the call.
  bool Quit(int timeoutMs) override {
    if (!desktop_.is()) return true;
    struct State {
      std::mutex m;
      std::condition_variable cv;
      bool done = false;
    };
    auto state = std::make_shared<State>();
    std::thread worker([state, desktop = desktop_] {
      try {
        desktop->terminate();
      } catch (...) {
        // The office usually ends before it answers: the bridge reports that as disposed.
      }
      std::lock_guard<std::mutex> lock(state->m);
      state->done = true;
      state->cv.notify_all();
    });
    desktop_.clear();
    bool answered;
    {
      std::unique_lock<std::mutex> lock(state->m);
      answered = state->cv.wait_for(lock, std::chrono::milliseconds(timeoutMs),
                                    [&] { return state->done; });
    }
    DisposeBridge();
    bool returned = answered;
    if (!returned) {
      std::unique_lock<std::mutex> lock(state->m);
      returned = state->cv.wait_for(lock, std::chrono::seconds(2), [&] { return state->done; });
    }
    if (returned)
      worker.join();
    else
      worker.detach();
    return answered;
  }

 private:
  void DisposeBridge() {
    try {
      Reference<css::lang::XComponent> c(bridge_, UNO_QUERY);
      if (c.is()) c->dispose();
    } catch (...) {
      // Already gone with the office.
    }
    bridge_.clear();
  }

  Reference<css::bridge::XBridge> bridge_;
  Reference<css::frame::XDesktop2> desktop_;
};

}  // namespace

extern "C" __attribute__((visibility("default"))) ldoffice::Office* ldoffice_connect_pipe(
    const char* pipeName) {
  return Guard([&]() -> ldoffice::Office* {
    Reference<css::uno::XComponentContext> local = LocalContext();
    Reference<css::connection::XConnection> connection;
    try {
      connection =
          css::connection::Connector::create(local)->connect("pipe,name=" + ToOUString(pipeName));
    } catch (const css::connection::NoConnectException&) {
      return nullptr;
    }
    Reference<css::bridge::XBridge> bridge =
        css::bridge::BridgeFactory::create(local)->createBridge("", "urp", connection, nullptr);
    Reference<css::uno::XComponentContext> remote(
        bridge->getInstance("StarOffice.ComponentContext"), UNO_QUERY);
    if (!remote.is()) {
      // The office listens but is not ready yet.
      Reference<css::lang::XComponent>(bridge, UNO_QUERY_THROW)->dispose();
      return nullptr;
    }
    return new UnoOffice(bridge, css::frame::Desktop::create(remote));
  });
}
