/*
 * Drives a periodic callback from a Qt timer held by a private QObject. The setters store their
 * value and go through UpdateTimer, the one place that starts a Qt timer; a tick comes back
 * through Timer() to the stored handler. The Qt timer id doubles as the running state, with 0 for
 * stopped.
 */
#include "platform/vcl/Timer.h"

#include <QObject>
#include <QTimerEvent>

#include "platform/rtl/Exceptions.h"
#include "platform/vcl/Controls.h"

class TTimer::Impl : public QObject {
 public:
  explicit Impl(TTimer* owner) : owner_(owner) {}
  int id = 0;

 protected:
  void timerEvent(QTimerEvent* e) override {
    if (e->timerId() == id) owner_->Timer();
  }

 private:
  TTimer* owner_;
};

TTimer::TTimer(TComponent* owner) : TComponent(owner), impl_(std::make_unique<Impl>(this)) {}

TTimer::~TTimer() {
  if (impl_->id) impl_->killTimer(impl_->id);
}

void TTimer::SetInterval(unsigned ms) {
  if (ms == interval_) return;
  interval_ = ms;
  UpdateTimer();
}

void TTimer::SetEnabled(bool enabled) {
  if (enabled == enabled_) return;
  enabled_ = enabled;
  UpdateTimer();
}

void TTimer::SetOnTimer(TNotifyEvent handler) {
  onTimer_ = std::move(handler);
  UpdateTimer();
}

bool TTimer::Running() const { return impl_->id != 0; }

void TTimer::UpdateTimer() {
  // Killing the old timer first makes a restart count a full interval afresh, and leaves the id at
  // 0 for the early return below.
  if (impl_->id) {
    impl_->killTimer(impl_->id);
    impl_->id = 0;
  }
  if (Loading() || interval_ == 0 || !enabled_ || !onTimer_) return;
  // Qt refuses a timer (id 0) without an event loop thread or beyond its interval range.
  impl_->id = interval_ <= 0x7FFFFFFFu ? impl_->startTimer(static_cast<int>(interval_)) : 0;
  if (impl_->id == 0) throw EOutOfResources("Not enough timers available");
}

void TTimer::Timer() { FireNotify(onTimer_, this); }

bool TTimer::SetProperty(const std::string& name, const TPropValue& value) {
  if (name == "Interval") {
    const std::int64_t v = value.AsInteger();
    // Checked before the cast, which would turn -1 into 4294967295.
    if (v < 0 || v > 0xFFFFFFFFll) throw EPropertyError("Invalid property value");
    SetInterval(static_cast<unsigned>(v));
  } else if (name == "Enabled") {
    SetEnabled(value.AsBoolean());
  } else {
    return TComponent::SetProperty(name, value);
  }
  return true;
}

bool TTimer::SetEvent(const std::string& name, const std::any& handler) {
  if (name == "OnTimer") {
    TNotifyEvent e;
    AssignEvent(e, handler, name);
    SetOnTimer(std::move(e));
    return true;
  }
  return TComponent::SetEvent(name, handler);
}

void TTimer::Loaded() {
  TComponent::Loaded();
  // UpdateTimer starts nothing while Loading() holds, so settings made during that time take
  // effect here.
  UpdateTimer();
}
