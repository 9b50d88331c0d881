/*
 * Checks the built app folder two ways. First, its program runs its self-check with nothing in the
 * environment but PATH, and the folder reads back the build's identifier and version. Second, a
 * copy of the folder is given a new key, then signed and packed by the signing tool, and Install
 * prepares that archive as the update of a running copy of the same signed folder. `run` starts
 * each program by its path with exactly the environment given.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include <spawn.h>
#include <unistd.h>

#include "install_fixture.hpp"
#include "settings-update/app_bundle.hpp"
#include "settings-update/install.hpp"

extern char** environ;

namespace {

using namespace installtest;

// Runs argv to its end with `environment` only; its exit status.
int run(const std::vector<std::string>& given, std::vector<std::string> environment) {
  // The strings are copied so each argument has writable storage behind the char* array, and that
  // storage lasts until the spawn returns.
  std::vector<std::string> args = given;
  std::vector<char*> argv, envp;
  for (auto& a : args) argv.push_back(a.data());
  argv.push_back(nullptr);
  for (auto& e : environment) envp.push_back(e.data());
  envp.push_back(nullptr);
  pid_t pid = -1;
  // argv[0] is taken as a path, with no PATH search; a start that fails gives -1.
  if (::posix_spawn(&pid, argv[0], nullptr, nullptr, argv.data(), envp.data()) != 0) return -1;
  return reap(pid);
}

TEST(AppFolder, TheProgramsCheckRunNeedsNoDisplay) {
  const fs::path program = fs::path(APP_FOLDER) / AppBundle::programPath;
  // No DISPLAY is passed, so the check has to succeed without a display.
  EXPECT_EQ(run({program.string(), AppBundle::checkRuns}, {"PATH=/usr/bin:/bin"}), 0);
  EXPECT_EQ(AppBundle::holding(program.string()), std::string(APP_FOLDER));
  const auto info = AppBundle::read(APP_FOLDER);
  ASSERT_TRUE(info);
  EXPECT_EQ(info->identifier, AppBundle::identifier);
  EXPECT_EQ(info->version, APP_VERSION);
}

TEST(AppFolder, TheBuildsFolderSignedPassesAsItsOwnNewCopy) {
  Scratch scratch;
  const fs::path made = scratch / "made/Bramblecot.app";
  fs::create_directories(made.parent_path());
  fs::copy(APP_FOLDER, made, fs::copy_options::recursive | fs::copy_options::copy_symlinks);
  const fs::path key = scratch / "key.pem";
  const fs::path image = scratch / "Bramblecot.tar.gz";
  const std::vector<std::string> environment = {"PATH=/usr/bin:/bin"};
  ASSERT_EQ(run({BRAMBLECOT_SIGN, "key", key.string()}, environment), 0);
  ASSERT_EQ(run({BRAMBLECOT_SIGN, "sign", key.string(), made.string()}, environment), 0);
  ASSERT_EQ(run({BRAMBLECOT_SIGN, "pack", made.string(), image.string()}, environment), 0);

  // The running copy: the same folder, its team the key's.
  const fs::path target = scratch / "Apps/Bramblecot.app";
  fs::create_directories(target.parent_path());
  fs::copy(made, target, fs::copy_options::recursive | fs::copy_options::copy_symlinks);
  Install::Steps steps = Install::system((scratch / "cache").string());
  // The install takes the scratch copy as the running program, so its own team is read from the
  // folder signed with the new key.
  steps.running = [&] { return std::optional<std::string>(target.string()); };
  const Install install(steps);
  const auto team = install.ownTeam();
  ASSERT_TRUE(team);
  EXPECT_EQ(install.blocked(), std::nullopt);
  const auto prepared = install.prepare(image.string(), APP_VERSION, AppBundle::identifier, *team, target.string());
  ASSERT_TRUE(prepared) << prepared.error().why;
  // The incoming copy lands beside the target, under the target's name with a leading dot and an
  // .incoming suffix.
  EXPECT_EQ(prepared->incoming, (scratch / "Apps/.Bramblecot.app.incoming").string());
  EXPECT_EQ(Install::signedByUs(prepared->incoming, *team), std::nullopt);
}

}  // namespace
