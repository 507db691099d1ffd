# Options that `cmake --graphviz=FILE` reads from the source folder: the graph shows the project's
# own libraries and how they link, without programs, system libraries or test-only targets.
#   cmake --graphviz=build/graph/kvfilter.dot build && dot -Tsvg -O build/graph/kvfilter.dot
set(GRAPHVIZ_GRAPH_NAME "kvfilter")
set(GRAPHVIZ_EXECUTABLES FALSE)
set(GRAPHVIZ_EXTERNAL_LIBS FALSE)
set(GRAPHVIZ_GENERATE_PER_TARGET FALSE)
set(GRAPHVIZ_GENERATE_DEPENDERS FALSE)
# Test doubles, test modules and test readers (all named kvtest_*).
set(GRAPHVIZ_IGNORE_TARGETS "^kvtest_" "^GTest::" "^benchmark::")
