#include "src/app_config.h"

#include "icons/app_icon.h"
#include "src/app_permissions.h"
#include "page_table.h"

namespace scorinda {

shell::AppConfig build_config(bool allow_automation) {
  shell::AppConfig config;
  config.product_name = "scorinda";
  config.scheme = "scorinda";
  config.version = "0.1.2";
  config.identifier = kIdentifier;
  shell::WindowConfig controller;
  controller.label = "main";
  controller.page = "index.html";
  controller.title = "Scorinda";
  controller.width = 1024;
  controller.height = 800;
  // Drawn without compositing layers, as the display windows are: where the GPU is slow or
  // absent (software GL), each drawing of the game's view through layers took some 50 ms more,
  // and a night of scores grew the page's process by several MiB per hundred.
  controller.plain_drawing = true;
  config.windows.push_back(controller);
  auto icon = app_icon_rgba();
  config.icon = shell::Icon{icon.data(), 32, 32};
  config.pages = &page_table();
  config.permissions = app_permissions();
  config.allow_automation = allow_automation;
  config.single_instance = true;
  config.display_name = "Scorinda";
  return config;
}

}  // namespace scorinda
