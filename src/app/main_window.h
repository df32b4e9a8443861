// The main window: the search tab, the result list with its paging, and the detail tab.
#pragma once

#include "platform/ui/window.h"

extern WindowDefinition main_window;

// The start routine: loads the main window. Always 0.
int load_main_window();

// Created event of main_window: sets flash_page_path and builds the columns of both lists.
void on_main_window_loaded();
void init_result_columns();
void init_stream_columns();

// Left button released over the group link label: opens the group-join page.
void on_group_label_activated(int x, int y);
