/*
 * Sets the connection properties by name, leaving other names to TComponent, and connects through
 * the derived class once loading is done.
 */
#include "platform/office/OleServer.h"

#include "platform/rtl/Exceptions.h"

namespace {
TConnectKind ConnectKindFromName(const std::string& name) {
  static const char* const kNames[] = {"ckRunningOrNew", "ckNewInstance", "ckRunningInstance",
                                       "ckRemote", "ckAttachToIface"};
  // The names must keep the order of TConnectKind, since the index becomes the value: "ckRemote"
  // is found at 3, which is ckRemote.
  for (int i = 0; i < 5; ++i)
    if (name == kNames[i]) return static_cast<TConnectKind>(i);
  throw EPropertyError(FormatS("Invalid property value (%s)", {AnsiString(name)}));
}
}  // namespace

bool TOleServer::SetProperty(const std::string& name, const TPropValue& value) {
  if (name == "AutoConnect") {
    AutoConnect = value.AsBoolean();
    return true;
  }
  if (name == "ConnectKind") {
    ConnectKind = ConnectKindFromName(value.AsIdent());
    return true;
  }
  if (name == "RemoteMachineName") {
    RemoteMachineName = value.AsString();
    return true;
  }
  return TComponent::SetProperty(name, value);
}

void TOleServer::Loaded() {
  TComponent::Loaded();
  if (AutoConnect) Connect();
}
