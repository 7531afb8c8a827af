# The real panel and controller with every desktop service a double, for the widget tests,
# the screenshots and the benchmarks (which are built without the tests too).
if(NOT TARGET quillstack_panel_harness)
  add_library(quillstack_panel_harness STATIC ${CMAKE_CURRENT_LIST_DIR}/panel_harness.cpp)
  target_include_directories(quillstack_panel_harness PUBLIC ${PROJECT_SOURCE_DIR}/tests)
  target_link_libraries(quillstack_panel_harness
    PUBLIC quillstack_panel_qt quillstack_app_fake quillstack_platform_fake
    PRIVATE quillstack_warnings)
  if(TARGET quillstack_test_support)
    target_link_libraries(quillstack_panel_harness PUBLIC quillstack_test_support)
  else()
    target_sources(quillstack_panel_harness PRIVATE ${PROJECT_SOURCE_DIR}/tests/support/temp_dir.cpp)
  endif()
endif()
