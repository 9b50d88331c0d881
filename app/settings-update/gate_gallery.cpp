/*
 * Builds three gallery pages of the services gate, in its fresh, installing and failed stages.
 * Each page gets a Pictured bundle: an in-memory store, a jobs stub and a Services built on both.
 * The bundles are kept in a static deque for the run, so the view's references outlive the
 * builder. The jobs stub sets the stage: it either answers each enrollment at once with a fixed
 * value or keeps the answer without calling it.
 */
#include "settings-update/gate_gallery.hpp"

#include <deque>
#include <memory>

#include "visual/gallery_page.hpp"
#include "settings-update/services_gate_view.hpp"

namespace {

// A job that answers every registration with the same words, or holds it.
class PicturedJobs final : public Services::Jobs {
 public:
  // An empty outer optional holds every enrollment. A set one answers with the inner value, which
  // may itself be none.
  explicit PicturedJobs(std::optional<std::optional<std::string>> answer) : answer_(std::move(answer)) {}
  Services::Engine engine() override { return Services::Engine::absent; }
  bool legacyJob() override { return false; }
  void enroll(Services::Answer answer) override {
    if (answer_) answer(*answer_);
    else held_.push_back(std::move(answer));
  }
  // Withdrawal is always answered at once with none.
  void withdraw(Services::Answer answer) override { answer(std::nullopt); }
  std::optional<std::string> openLoginItems() override { return std::nullopt; }
  std::optional<std::string> openAtLogin() override { return std::nullopt; }
  bool opensAtLogin() override { return false; }

 private:
  std::optional<std::optional<std::string>> answer_;
  // Held answers are kept and never called, so whatever waits on them keeps waiting.
  std::vector<Services::Answer> held_;
};

struct Pictured {
  MemoryDefaults defaults;
  PicturedJobs jobs;
  // Declared after defaults and jobs, so both exist when services is built from them.
  Services services{defaults, jobs, false};
  explicit Pictured(std::optional<std::optional<std::string>> answer) : jobs(std::move(answer)) {}
};

// The gallery's pages outlive their builders' calls.
std::deque<Pictured>& kept() {
  static std::deque<Pictured> all;
  return all;
}

enum class Stage { fresh, installing, failed };

std::unique_ptr<QWidget> gatePage(ColorScheme scheme, Stage stage) {
  // Installing holds the answer; failing answers at once.
  auto& pictured = kept().emplace_back(stage == Stage::failed ? std::optional<std::optional<std::string>>("denied")
                                                              : std::nullopt);
  if (stage == Stage::fresh) pictured.defaults.setBoolean(Services::wantsCliKey, false);
  auto gate = ServicesGate::make(pictured.services, [](std::string_view, const std::string&) {});
  auto view = std::make_unique<ServicesGateView>(gate, [](double) {});
  view->setScheme(scheme);
  // The fresh stage never calls install, and its store has wantsCliKey set false.
  if (stage != Stage::fresh) gate->install();
  return view;
}

}  // namespace

void registerGateGallery(std::vector<GalleryPage>& pages) {
  const std::pair<const char*, Stage> stages[] = {
      {"services-gate-fresh", Stage::fresh},
      {"services-gate-installing", Stage::installing},
      {"services-gate-failed", Stage::failed},
  };
  for (const auto& [name, stage] : stages) {
    pages.push_back({name, QSize(560, 720), {}, [stage](ColorScheme s) { return gatePage(s, stage); }});
  }
}
