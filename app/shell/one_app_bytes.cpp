#include "shell/one_app.hpp"

#include <cstring>

// The bytes of a hand-over, apart from the sockets that carry them, so that
// they can be read (and fuzzed) with Qt Core alone.

namespace {

constexpr const char* header = "hand-over ";
// A header line is shorter than this; without a line feed by then the
// bytes are not a hand-over.
constexpr qsizetype longestHeader = 32;

}  // namespace

QByteArray OneApp::pack(const QStringList& arguments) {
  QByteArray bytes;
  for (const QString& argument : arguments) {
    bytes += argument.toUtf8();
    bytes += '\0';
  }
  return bytes;
}

QStringList OneApp::unpack(const QByteArray& bytes) {
  QStringList out;
  qsizetype from = 0;
  while (from < bytes.size()) {
    qsizetype end = bytes.indexOf('\0', from);
    // A last argument without its NUL still counts.
    if (end < 0) end = bytes.size();
    out.append(QString::fromUtf8(bytes.constData() + from, end - from));
    from = end + 1;
  }
  return out;
}

QByteArray OneApp::frame(const QStringList& arguments) {
  const QByteArray packed = pack(arguments);
  return header + QByteArray::number(packed.size()) + '\n' + packed;
}

OneApp::Unframed OneApp::unframe(const QByteArray& bytes) {
  const qsizetype end = bytes.indexOf('\n');
  if (end < 0 && bytes.size() <= longestHeader) return {Unframed::Kind::incomplete, {}};
  bool ok = end > 0 && bytes.startsWith(header);
  const qsizetype from = qsizetype(std::strlen(header));
  const qint64 length = ok ? bytes.mid(from, end - from).toLongLong(&ok) : 0;
  if (ok && length > limit) return {Unframed::Kind::tooLong, {}};
  if (!ok || length < 0) return {Unframed::Kind::notOne, {}};
  if (bytes.size() - end - 1 < length) return {Unframed::Kind::incomplete, {}};
  return {Unframed::Kind::whole, unpack(bytes.mid(end + 1, qsizetype(length)))};
}
