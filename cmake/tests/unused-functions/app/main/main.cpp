// The fixture's one program. It hands the field to the framework, which
// calls it as a Validator.

#include "gauge/gauge.hpp"
#include "line_socket/line_socket.hpp"
#include "meter/meter.hpp"
#include "passphrase/word_field.hpp"

int main() {
  const WordField field;
  const Validator* framework = &field;
  Meter meter;
  meter.take(Gauge().reading());
  LineSocket socket;
  return socket.send(meter.last()) == 20 && framework ? 0 : 1;
}
