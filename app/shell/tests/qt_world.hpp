#pragma once
// The application object of an in-process shell test program, made once for
// the whole run. The settings and the control socket point into a temporary
// folder before anything reads them; nothing listens at the socket, so the
// daemon never answers.

#include <gtest/gtest.h>

#include <QApplication>
#include <QByteArray>
#include <QSettings>
#include <QTemporaryDir>

#include <cstdlib>
#include <memory>
#include <string>

namespace shelltest {

class QtWorld : public ::testing::Environment {
 public:
  // `program` names the process in Qt's eyes; `socket` is the file name of
  // the unanswered control socket.
  QtWorld(std::string program, std::string socket) : program_(std::move(program)), socket_(std::move(socket)) {}

  void SetUp() override {
    dir_ = std::make_unique<QTemporaryDir>();
    const QByteArray base = dir_->path().toUtf8();
    ::setenv("BRAMBLECOT_SOCKET", (base + "/" + socket_.c_str()).constData(), 1);
    ::setenv("XDG_CONFIG_HOME", (base + "/config").constData(), 1);
    argv_[0] = program_.data();
    app_ = std::make_unique<QApplication>(argc_, argv_);
    QApplication::setOrganizationName("quillfern-tests");
    QApplication::setApplicationName("Bramblecot");
    QApplication::setQuitOnLastWindowClosed(false);
    QSettings::setDefaultFormat(QSettings::IniFormat);
    QSettings::setPath(QSettings::IniFormat, QSettings::UserScope, dir_->path());
  }
  void TearDown() override {
    app_.reset();
    dir_.reset();
  }

 private:
  std::string program_;
  std::string socket_;
  // QApplication keeps references to both for its whole life.
  int argc_ = 1;
  char* argv_[2] = {nullptr, nullptr};
  std::unique_ptr<QTemporaryDir> dir_;
  std::unique_ptr<QApplication> app_;
};

}  // namespace shelltest
