#pragma once
// The application over a platform's session: its commands, the sound and the notifier it
// uses, the sky windows, the calls of its pages and the way out. Above both the application
// and the platform, which know nothing of each other.

#include "app/app.hpp"
#include "platform/platform.hpp"

namespace lumeira {

/// Registers the application's commands and hands it what `session` offers. `app`,
/// `session` and `pool` must outlive the session's event loop.
void connect_session(app::App& app, platform::Session& session, app::WorkerPool& pool);

}  // namespace lumeira
