// A program of the tests (a probe, the program itself) run as a process of its own on the
// offscreen platform, under an engine configuration of the test's.
#pragma once

#include <QProcess>
#include <QProcessEnvironment>
#include <QString>
#include <QStringList>
#include <string>

namespace testsupport {

struct ProgramRun {
  int code = -1;  // -1 when the run was ended for taking too long, -2 when it crashed
  std::string out;
  bool Has(const std::string& line) const { return out.find(line + "\n") != std::string::npos; }
};

// LEDGERDESK_SHOW reaches the program only as show gives it. A run that takes longer than
// timeoutMs is ended; its output then begins with "timed out".
inline ProgramRun RunProgram(const QString& program, const QStringList& args,
                             const std::string& engineConfig, const char* show = nullptr,
                             int timeoutMs = 30000) {
  QProcess p;
  QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
  env.insert("QT_QPA_PLATFORM", "offscreen");
  env.remove("LEDGERDESK_SHOW");
  env.insert("LEDGERDESK_ENGINE_CONFIG", QString::fromStdString(engineConfig));
  if (show) env.insert("LEDGERDESK_SHOW", show);
  p.setProcessEnvironment(env);
  p.start(program, args);
  ProgramRun r;
  if (!p.waitForFinished(timeoutMs)) {
    p.kill();
    p.waitForFinished();
    r.out = "timed out\n";
  } else {
    r.code = p.exitStatus() == QProcess::NormalExit ? p.exitCode() : -2;
  }
  r.out += p.readAllStandardOutput().toStdString();
  return r;
}

}  // namespace testsupport
