# The panels of the main screen (overview, upgrades, tactics, employees, settings) and their rows.
find_package(Qt6 REQUIRED COMPONENTS Charts)
target_sources(qf_ui PRIVATE
  ${CMAKE_CURRENT_LIST_DIR}/panel_common.cpp
  ${CMAKE_CURRENT_LIST_DIR}/panel_common.h
  ${CMAKE_CURRENT_LIST_DIR}/panel_widgets.cpp
  ${CMAKE_CURRENT_LIST_DIR}/panel_widgets.h
  ${CMAKE_CURRENT_LIST_DIR}/panel_dialog.cpp
  ${CMAKE_CURRENT_LIST_DIR}/panel_dialog.h
  ${CMAKE_CURRENT_LIST_DIR}/base_prefab.h
  ${CMAKE_CURRENT_LIST_DIR}/overall_panel.cpp
  ${CMAKE_CURRENT_LIST_DIR}/overall_panel.h
  ${CMAKE_CURRENT_LIST_DIR}/statistic_panel.cpp
  ${CMAKE_CURRENT_LIST_DIR}/statistic_panel.h
  ${CMAKE_CURRENT_LIST_DIR}/finance_panel.cpp
  ${CMAKE_CURRENT_LIST_DIR}/finance_panel.h
  ${CMAKE_CURRENT_LIST_DIR}/top_panel.cpp
  ${CMAKE_CURRENT_LIST_DIR}/top_panel.h
  ${CMAKE_CURRENT_LIST_DIR}/upgrade_panel.cpp
  ${CMAKE_CURRENT_LIST_DIR}/upgrade_panel.h
  ${CMAKE_CURRENT_LIST_DIR}/tactics_panel.cpp
  ${CMAKE_CURRENT_LIST_DIR}/tactics_panel.h
  ${CMAKE_CURRENT_LIST_DIR}/employ_panel.cpp
  ${CMAKE_CURRENT_LIST_DIR}/employ_panel.h
  ${CMAKE_CURRENT_LIST_DIR}/employee_prefab.cpp
  ${CMAKE_CURRENT_LIST_DIR}/employee_prefab.h
  ${CMAKE_CURRENT_LIST_DIR}/employee_confirm.cpp
  ${CMAKE_CURRENT_LIST_DIR}/employee_confirm.h
  ${CMAKE_CURRENT_LIST_DIR}/recruitment_fair_panel.cpp
  ${CMAKE_CURRENT_LIST_DIR}/recruitment_fair_panel.h
  ${CMAKE_CURRENT_LIST_DIR}/employee_order.cpp
  ${CMAKE_CURRENT_LIST_DIR}/employee_order.h
  ${CMAKE_CURRENT_LIST_DIR}/config_panel.cpp
  ${CMAKE_CURRENT_LIST_DIR}/config_panel.h
)
target_link_libraries(qf_ui PUBLIC Qt6::Charts qf_core qf_online)
