/*
 * Builds one icon from the listed picture files, adding each in turn.
 */
#include "resources/Pictures.h"

#include <QIcon>
#include <QString>

namespace pictures {

QIcon ApplicationIcon() {
  QIcon icon;
  for (const char* path : kAppIcon) icon.addFile(QString::fromLatin1(path));
  return icon;
}

}  // namespace pictures
