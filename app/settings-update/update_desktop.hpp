#pragma once
// Where the self-update model saves images, and how it shows one: the
// desktop's download folder, and the folder that holds a saved image.
// A downloaded file is never opened or run: this desktop checks no
// signature when a file first opens, and the image was checked only
// against the manifest.

#include <cstdint>
#include <filesystem>
#include <optional>
#include <memory>

#include <QDBusConnection>

#include "account/plane_endpoint.hpp"
#include "settings-update/updates.hpp"

// The user's download folder as the desktop names it (it follows the
// XDG setting); the model makes it when missing.
std::filesystem::path downloadFolder();

// Shows `file` selected in a file manager through
// org.freedesktop.FileManager1.ShowItems when `bus` offers that service,
// else opens the folder that holds it; also when the file manager answers
// the call with an error.
void revealInFolder(const std::filesystem::path& file, QDBusConnection bus);
// The same on the session bus.
void revealInFolder(const std::filesystem::path& file);

// The bytes this user may still write in `folder` (statvfs's available
// blocks), or in the nearest folder above it when it is not made yet; none
// when neither can be asked.
std::optional<std::uint64_t> freeSpace(const std::filesystem::path& folder);

// The three together, as the model's desktop.
Updates::Desktop updateDesktop();

// The app's model: HTTP to the control plane at `endpoint`, this desktop,
// `main` for answers, Qt's thread pool for the digest and the installer.
std::unique_ptr<Updates> desktopUpdates(const PlaneEndpoint& endpoint, Updates::Installer installer,
                                        seams::Executor main);
