# The demo: sample meshes and their textures, the example export script, what it wrote, and the
# common box.
set(demo ${BINARY_DIR}/demo)
file(MAKE_DIRECTORY ${demo})

function(run)
  execute_process(COMMAND ${ARGV} WORKING_DIRECTORY ${demo} RESULT_VARIABLE result)
  if(NOT result EQUAL 0)
    list(JOIN ARGV " " command)
    message(FATAL_ERROR "demo step failed: ${command}")
  endif()
endfunction()

foreach(sample cube sphere torus)
  run(${ORVTOOL} sample ${sample} ${sample}.orv)
endforeach()
file(MAKE_DIRECTORY ${demo}/textures)
run(${ORVTOOL} texture checker textures/checker.png)
run(${ORVTOOL} texture marble textures/marble.jpg)
message(STATUS "yhost ${SOURCE_DIR}/examples/export.ys")
run(${YHOST} ${SOURCE_DIR}/examples/export.ys)
run(${YHOST} summary scene.stl scene-ascii.stl scene.wrl scene.3mf scene-painted.3mf)
message(STATUS "yhost ${SOURCE_DIR}/examples/bbox.ys")
run(${YHOST} ${SOURCE_DIR}/examples/bbox.ys)
