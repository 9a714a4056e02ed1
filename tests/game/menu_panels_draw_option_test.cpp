// The options panel's graphics button opens the options dialog through the menus' host.
#include <gtest/gtest.h>

#include <any>

#include "engine/core/kernel.h"
#include "engine/core/structure.h"
#include "game/menu_panels.h"

namespace {

TEST(MenuPanelsDrawOptionTest, TheGraphicsOptionsHandlerOpensTheDialog) {
  ResetKernelGuard();
  TGPKernel kernel(nullptr, nullptr, nullptr);
  int opened = 0;
  TMenuHost host;
  host.ShowDrawOptions = [&] { ++opened; };
  TMenuPanels menus(kernel, std::move(host));
  const THandler* handler = menus.Handlers().Find("On_Link_Option_Option_Show");
  ASSERT_NE(handler, nullptr);
  std::any_cast<const std::function<void(TGPStructure*)>&>(handler->Function)(nullptr);
  EXPECT_EQ(opened, 1);
}

}  // namespace
