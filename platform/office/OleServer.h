// TOleServer: the base of the office's components. It holds whether the component
// connects as soon as its layout has loaded (AutoConnect) and how it finds its server.
#pragma once

#include "platform/rtl/Classes.h"

enum TConnectKind { ckRunningOrNew, ckNewInstance, ckRunningInstance, ckRemote, ckAttachToIface };

class TOleServer : public TComponent {
 public:
  explicit TOleServer(TComponent* owner) : TComponent(owner) {}
  const char* ClassName() const override { return "TOleServer"; }

  bool AutoConnect = false;
  TConnectKind ConnectKind = ckRunningOrNew;
  AnsiString RemoteMachineName;

  virtual void Connect() = 0;
  virtual void Disconnect() = 0;

  bool SetProperty(const std::string& name, const TPropValue& value) override;
  void Loaded() override;
};
