// bramblecot-plane: a stand-in for the control plane, for tests and the
// demo. It speaks HTTPS only, on 127.0.0.1, with a certificate made by
// --make-ca; clients trust that CA and never turn verification off.
#include <csignal>
#include <cstdlib>
#include <fstream>
#include <iostream>
#include <mutex>
#include <optional>
#include <sstream>
#include <string>
#include <thread>

#include <pthread.h>

#include <httplib.h>

#include "certificates.hpp"
#include "control_line.hpp"
#include "control_socket.hpp"
#include "fixture.hpp"
#include "hostile_head.hpp"
#include "plane.hpp"
#include "request_log.hpp"

namespace {

constexpr const char* usage =
    "usage: bramblecot-plane --make-ca DIR\n"
    "       bramblecot-plane --tls DIR [--fixture FILE] [--control PATH] [--log FILE] [--port N]\n"
    "       bramblecot-plane --tls DIR --hostile-head endless|drip [--log FILE] [--port N]\n"
    "\n"
    "  --make-ca DIR   write a fresh DIR/ca.pem, DIR/server.pem and DIR/server.key and exit\n"
    "  --tls DIR       serve HTTPS on 127.0.0.1 with DIR/server.pem and DIR/server.key;\n"
    "                  prints \"ready PORT\" once it listens\n"
    "  --fixture FILE  accounts, their tunnels, app_version and downloads (harness/plane/README.md)\n"
    "  --control PATH  the test control channel, a Unix socket (owner only)\n"
    "  --log FILE      log every request as a JSON line, secrets redacted\n"
    "  --port N        listen on port N (default: any free port)\n"
    "  --hostile-head  answer every request with \"HTTP/1.1 200 OK\" and header lines without end,\n"
    "                  as fast as the client reads (endless) or a byte at a time (drip)\n";

// Runtime failures exit with 1. Misuse of the arguments exits with 2 after printing usage.
int fail(const std::string& message) {
  std::cerr << "bramblecot-plane: " << message << "\n";
  return 1;
}

std::optional<std::string> readFile(const std::string& path) {
  // Binary mode keeps the bytes as they are. A file that cannot be opened gives no value, which
  // main reports as no fixture.
  std::ifstream in(path, std::ios::binary);
  if (!in) return std::nullopt;
  std::ostringstream text;
  text << in.rdbuf();
  return text.str();
}

// Every thread made after this inherits the mask; one thread takes the
// signals and stops the server in order.
void blockStopSignals(sigset_t& signals) {
  // SIGTERM and SIGINT are blocked so that only the thread calling sigwait takes them. SIGPIPE is
  // ignored, so writing to a closed connection fails with an error instead of ending the process.
  sigemptyset(&signals);
  sigaddset(&signals, SIGTERM);
  sigaddset(&signals, SIGINT);
  pthread_sigmask(SIG_BLOCK, &signals, nullptr);
  std::signal(SIGPIPE, SIG_IGN);
}

// Runs the hostile server alone. planeOptions is true when --fixture or --control was also given,
// and this mode refuses them.
int serveHostileHead(const std::string& tls, const std::string& mode, bool planeOptions,
                     const std::optional<std::string>& log, std::uint64_t port) {
  const auto fault = plane::headFaultNamed(mode);
  if (!fault) {
    std::cerr << "bramblecot-plane: --hostile-head takes endless or drip\n" << usage;
    return 2;
  }
  if (planeOptions) {
    std::cerr << "bramblecot-plane: --hostile-head serves no fixture and takes no control channel\n" << usage;
    return 2;
  }
  std::optional<plane::RequestLog> requestLog;
  if (log) {
    requestLog.emplace(*log);
    if (!requestLog->ok()) return fail("cannot open the log " + *log);
  }
  // The log callback runs on each connection's thread, so this mutex keeps appends from
  // interleaving.
  std::mutex logging;
  plane::HostileHead server(tls, *fault, [&](const nlohmann::json& entry) {
    const std::lock_guard lock(logging);
    if (requestLog) requestLog->append(entry);
  });
  std::string why;
  const auto bound = server.listen(static_cast<int>(port), why);
  if (!bound) return fail(why);
  sigset_t signals;
  // Signals are blocked after listen but before serve or the signal thread start any thread, so
  // every connection thread inherits the mask.
  blockStopSignals(signals);
  std::thread signalTaker([&] {
    int taken = 0;
    // sigwait returns with the signal number in taken, and the thread then stops the server.
    sigwait(&signals, &taken);
    server.stop();
  });
  std::cout << "ready " << *bound << std::endl;
  server.serve();
  // serve can also end on an accept failure, and stop then ends any live connections. SIGTERM goes
  // straight to the signal thread so its sigwait returns and it can be joined. The stop that
  // thread then makes returns at once.
  server.stop();
  pthread_kill(signalTaker.native_handle(), SIGTERM);
  signalTaker.join();
  return 0;
}

}  // namespace

// Each option takes exactly one value. A repeated option keeps the last value given.
int main(int argc, char** argv) {
  std::optional<std::string> makeCa, tls, fixturePath, control, log, port, hostileHead;
  for (int i = 1; i < argc; ++i) {
    const std::string arg = argv[i];
    if (arg == "--help" || arg == "-h") {
      std::cout << usage;
      return 0;
    }
    // Every recognised option maps to the optional it fills. Any other argument gives nullptr and
    // a usage error.
    std::optional<std::string>* into = arg == "--make-ca"        ? &makeCa
                                       : arg == "--tls"          ? &tls
                                       : arg == "--fixture"      ? &fixturePath
                                       : arg == "--control"      ? &control
                                       : arg == "--log"          ? &log
                                       : arg == "--port"         ? &port
                                       : arg == "--hostile-head" ? &hostileHead
                                                                 : nullptr;
    if (!into) {
      std::cerr << "bramblecot-plane: unknown argument: " << arg << "\n" << usage;
      return 2;
    }
    // An option given as the last argument has no value and is a usage error.
    if (i + 1 >= argc) {
      std::cerr << "bramblecot-plane: " << arg << " needs a value\n" << usage;
      return 2;
    }
    *into = argv[++i];
  }
  if (makeCa) {
    // --make-ca must come alone, and the exit code is the outcome of writing the certificates.
    if (tls || fixturePath || control || log || port || hostileHead) {
      std::cerr << "bramblecot-plane: --make-ca takes no other option\n" << usage;
      return 2;
    }
    const auto made = plane::makeCertificates(*makeCa);
    return made ? 0 : fail(made.error());
  }
  if (!tls) {
    std::cerr << "bramblecot-plane: give --tls DIR (there is no plain-HTTP mode) or --make-ca DIR\n" << usage;
    return 2;
  }
  // Without --port the port is 0, which asks for any free port.
  std::optional<std::uint64_t> portNumber = 0;
  if (port) portNumber = harness::countOf(*port, 65535);
  if (!portNumber) return fail("--port takes 0 to 65535");
  // --hostile-head takes over before any fixture or log setup for the normal plane.
  if (hostileHead) return serveHostileHead(*tls, *hostileHead, fixturePath || control, log, *portNumber);

  plane::Fixture fixture;
  if (fixturePath) {
    const auto text = readFile(*fixturePath);
    if (!text) return fail("no fixture at " + *fixturePath);
    // Relative download paths in the fixture are taken from the fixture file's folder.
    auto read = plane::readFixture(*text, std::filesystem::path(*fixturePath).parent_path());
    if (!read) return fail("the fixture " + *fixturePath + ": " + read.error());
    fixture = *std::move(read);
  }
  std::optional<plane::RequestLog> requestLog;
  if (log) {
    requestLog.emplace(*log);
    if (!requestLog->ok()) return fail("cannot open the log " + *log);
  }

  sigset_t signals;
  // The signals are blocked before Plane, the HTTPS server, the control socket or the signal
  // thread can start a thread, so every later thread inherits the mask.
  blockStopSignals(signals);

  plane::PlaneOptions options;
  // Plane calls this only from handle, which holds its mutex, so the lambda needs no lock of its
  // own.
  options.log = [&](const nlohmann::json& entry) {
    if (requestLog) requestLog->append(entry);
  };
  plane::Plane plane(std::move(fixture), std::move(options));
  const std::filesystem::path tlsDir(*tls);
  httplib::SSLServer server((tlsDir / plane::serverCertificateFile).c_str(), (tlsDir / plane::serverKeyFile).c_str());
  if (!server.is_valid()) return fail("cannot use the certificate and key in " + *tls + " (make them with --make-ca)");

  const auto handler = [&](const httplib::Request& request, httplib::Response& response) {
    // Only the method, path, body and the two headers reach Plane. Every other header is left out.
    plane::Request asked{request.method, request.path, std::nullopt, request.body, std::nullopt};
    if (request.has_header("Authorization")) asked.authorization = request.get_header_value("Authorization");
    if (request.has_header("Content-Type")) asked.contentType = request.get_header_value("Content-Type");
    const plane::Reply reply = plane.handle(asked);
    response.status = reply.status;
    // A finite reply goes out whole with its content type.
    if (!reply.endless) return response.set_content(reply.body, reply.contentType.c_str());
    // Chunked, so no length promises an end; it stops only when the client
    // goes away or the server is stopping.
    response.set_chunked_content_provider(reply.contentType,
                                          [&plane, start = reply.body, piece = *reply.endless, pace = reply.pace](
                                              std::size_t offset, httplib::DataSink& sink) {
                                            // stopAsked is checked before each piece, so stopping
                                            // ends an endless reply even while the client keeps
                                            // reading.
                                            if (plane.stopAsked()) return false;
                                            // Offset 0 marks the first call, which sends the reply
                                            // body as the opening. Each later call sleeps for pace
                                            // when it is positive, then sends one more piece. For
                                            // drip that means one byte every 50 ms.
                                            if (offset == 0) return sink.write(start.data(), start.size());
                                            if (pace.count() > 0) std::this_thread::sleep_for(pace);
                                            return sink.write(piece.data(), piece.size());
                                          });
  };
  // Every path for these methods goes to one handler, so Plane's route decides between 404 and
  // 405.
  server.Get(".*", handler);
  server.Post(".*", handler);
  server.Put(".*", handler);
  server.Patch(".*", handler);
  server.Delete(".*", handler);
  server.Options(".*", handler);

  // bind_to_any_port returns the chosen port, or a non-positive value on failure. A fixed port is
  // echoed back when its bind succeeds, and -1 otherwise.
  const int bound = *portNumber == 0 ? server.bind_to_any_port("127.0.0.1")
                                     : (server.bind_to_port("127.0.0.1", static_cast<int>(*portNumber))
                                            ? static_cast<int>(*portNumber)
                                            : -1);
  if (bound <= 0) return fail("cannot listen on 127.0.0.1" + (*portNumber ? ":" + *port : std::string()));

  // Plane.stop releases requests waiting in a hang fault and ends endless replies at their next
  // piece. server.stop makes listen_after_bind return.
  const auto stopAll = [&] {
    plane.stop();
    server.stop();
  };
  // Plane answers every control line. After each reply is written, a stop seen through stopAsked
  // stops everything, so the client receives its ok first.
  plane::ControlSocket controlSocket([&](std::string_view line) { return plane.control(line); },
                                     [&] {
                                       if (plane.stopAsked()) stopAll();
                                     });
  if (control) {
    // Without --control the socket is never started, and its later stop finds nothing to close.
    if (auto started = controlSocket.start(*control); !started) return fail(started.error());
  }
  std::thread signalTaker([&] {
    int taken = 0;
    sigwait(&signals, &taken);
    stopAll();
  });

  // Whoever started us waits for this line before it connects.
  std::cout << "ready " << bound << std::endl;
  // Blocks until stopAll runs, from the signal thread or after a control stop.
  const bool served = server.listen_after_bind();
  // Runs again here in case listening ended on its own.
  stopAll();
  controlSocket.stop();
  // The signal thread may still be waiting in sigwait, so SIGTERM is sent to it directly. The mask
  // keeps the signal pending until sigwait takes it.
  pthread_kill(signalTaker.native_handle(), SIGTERM);
  signalTaker.join();
  return served ? 0 : fail("the server stopped with an error");
}
