# cmake -DROOT=<source folder> -P check_layers.cmake
#
# Fails when a lower module includes a higher one, listing each such #include
# line of a source or header (tests included). Lower never includes higher,
# so that each layer builds, tests and reads without the ones above it; where
# a lower layer needs a higher one, it declares a small interface that the
# higher one fills. Registered as the test "layers"; reading the include
# lines of every source takes a few seconds.
#
# The layers, lowest first: the libraries (libs/); the product descriptor,
# the pointer tracks and the GPU requests; files and folders; the toolkit;
# the framework services (application/); the cameras, the draw lists and the
# gizmo, in that order, and beside them the scene and image formats and the
# build-time programs (tools/); the core; the interface; the program.

# Each rule: the files it covers, the include paths they may not name (both
# regular expressions over paths from the root) and why.
set(covers "")
set(forbidden "")
set(reasons "")
function(rule files paths why)
  list(APPEND covers "${files}")
  list(APPEND forbidden "${paths}")
  list(APPEND reasons "${why}")
  set(covers "${covers}" PARENT_SCOPE)
  set(forbidden "${forbidden}" PARENT_SCOPE)
  set(reasons "${reasons}" PARENT_SCOPE)
endfunction()

rule("^libs/" "^(application|camera|core|draw|duviraza|filesys|gizmo|gpu|launcher|product|toolkit|tools|trackparser|ui)/"
     "the libraries under libs/ sit below every module")
rule("^(product|trackparser|gpu)/"
     "^(application|camera|core|draw|duviraza|filesys|gizmo|launcher|toolkit|tools|ui)/"
     "the product descriptor, the pointer tracks and the GPU requests sit directly on the libraries")
set(siblings "the product descriptor, the pointer tracks and the GPU requests know nothing of each other")
rule("^product/" "^(gpu|trackparser)/" "${siblings}")
rule("^trackparser/" "^(gpu|product)/" "${siblings}")
rule("^gpu/" "^(product|trackparser)/" "${siblings}")
rule("^filesys/" "^(application|camera|core|draw|duviraza|gizmo|gpu|launcher|toolkit|tools|trackparser|ui)/"
     "files and folders sit on the product descriptor alone")
rule("^toolkit/" "^(application|camera|core|draw|duviraza|gizmo|launcher|tools|ui)/"
     "the toolkit sits below the framework services, the viewport framework, the formats, the core and the interface")
rule("^application/" "^(camera|core|draw|duviraza|gizmo|launcher|tools|ui)/"
     "the framework services sit below the viewport framework, the formats, the core and the interface")
rule("^camera/" "^(core|draw|duviraza|gizmo|launcher|tools|ui)/"
     "the cameras sit below the draw lists, the gizmo, the core and the interface")
rule("^draw/" "^(core|duviraza|gizmo|launcher|tools|ui)/" "the draw lists sit below the gizmo, the core and the interface")
rule("^gizmo/" "^(core|duviraza|launcher|tools|ui)/" "the gizmo sits below the core and the interface")
rule("^duviraza/" "^(camera|core|draw|gizmo|gpu|launcher|toolkit|tools|ui)/"
     "the scene and image formats know nothing of the GPU, the widgets, the core or the interface")
rule("^tools/" "^(camera|core|draw|gizmo|gpu|launcher|toolkit|ui)/"
     "the build-time programs make what the core reads from the formats and files alone")
rule("^core/" "^(ui|launcher)/" "the core sits below the interface and the program")
rule("^core/model/" "^core/(render|state)/" "the document model sits below the renderer and the core state")
rule("^core/render/" "^core/state/" "the renderer sits below the core state")
rule("^core/state/history/" "^core/state/(tool|editor|viewport)/" "the undo history sits below the tools and the editor")
rule("^core/state/tool/" "^core/state/(editor|viewport)/" "the tools sit below the editor")
rule("^core/state/(asset|document|editor|history|modal|settings|tool|viewport)/" "^core/state/[^/]*$"
     "the parts of the core state sit below the state that composes them")
rule("^ui/" "^(launcher|tools)/" "the interface sits below the program")
rule("^ui/(panels|partials)/" "^ui/((entry|view)/|[^/]*$)"
     "the panels and partials sit below the root view and the docked view")
rule("^ui/partials/" "^ui/panels/" "the partials sit below the panels that place them")
rule("^launcher/" "^tools/" "the build-time programs are no part of the program")

list(LENGTH covers count)
math(EXPR last "${count} - 1")
set(problems "")
foreach(top libs product trackparser gpu filesys toolkit application camera draw gizmo duviraza tools core ui launcher)
  file(GLOB_RECURSE files RELATIVE ${ROOT} ${ROOT}/${top}/*.cpp ${ROOT}/${top}/*.hpp ${ROOT}/${top}/*.h
       ${ROOT}/${top}/*.c)
  foreach(file IN LISTS files)
    file(STRINGS ${ROOT}/${file} includes REGEX "^[ \t]*#[ \t]*include[ \t]*\"")
    foreach(line IN LISTS includes)
      if(NOT line MATCHES "\"([^\"]+)\"")
        continue()
      endif()
      # Name the file the compiler finds: the repository root comes first,
      # then libs/ (so "gpu/buffer.hpp" is libs/gpu, "gpu/main_gpu_features.hpp"
      # the GPU requests); an include found beside the file stays as written.
      set(included "${CMAKE_MATCH_1}")
      if(EXISTS "${ROOT}/${included}")
      elseif(EXISTS "${ROOT}/libs/${included}")
        set(included "libs/${included}")
      endif()
      # The first rule that forbids the include names the problem.
      foreach(i RANGE ${last})
        list(GET covers ${i} files_re)
        list(GET forbidden ${i} paths_re)
        if(file MATCHES "${files_re}" AND included MATCHES "${paths_re}")
          list(GET reasons ${i} why)
          string(APPEND problems "${file}: #include \"${included}\": ${why}\n")
          break()
        endif()
      endforeach()
    endforeach()
  endforeach()
endforeach()

if(problems)
  # Plain lines, one a problem (an error message would wrap them).
  message(NOTICE "${problems}")
  message(FATAL_ERROR "Lower modules include higher ones (listed above)")
endif()
message(STATUS "Every module includes only the layers below it")
