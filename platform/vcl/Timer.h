// TTimer: calls OnTimer every Interval milliseconds while Enabled, on the message loop's
// thread, through the dispatcher. A timer runs only while it has a handler and a non-zero
// interval; "Not enough timers available" (EOutOfResources) when the platform refuses one.
#pragma once

#include <memory>

#include "platform/rtl/Classes.h"

class TTimer : public TComponent {
 public:
  explicit TTimer(TComponent* owner);
  ~TTimer() override;

  const char* ClassName() const override { return "TTimer"; }

  unsigned Interval() const { return interval_; }
  void SetInterval(unsigned ms);
  bool Enabled() const { return enabled_; }
  void SetEnabled(bool enabled);
  const TNotifyEvent& OnTimer() const { return onTimer_; }
  void SetOnTimer(TNotifyEvent handler);
  bool Running() const;

  bool SetProperty(const std::string& name, const TPropValue& value) override;
  bool SetEvent(const std::string& name, const std::any& handler) override;
  void Loaded() override;

  // Runs OnTimer once, as the platform does when the interval has passed.
  void Timer();

 private:
  void UpdateTimer();

  unsigned interval_ = 1000;
  bool enabled_ = true;
  TNotifyEvent onTimer_;
  class Impl;
  std::unique_ptr<Impl> impl_;
};
