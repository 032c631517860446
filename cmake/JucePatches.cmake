# Fixes to JUCE 7.0.5 that the plug-in modules need, applied without touching the installed JUCE:
# each patched file is copied into the build folder, patched there with a committed patch file,
# and that folder is searched before JUCE's own for the targets that need it.
#
#   kivane_use_patched_juce(target): the target compiles against the patched headers.

set(KIVANE_JUCE_OVERLAY_DIR "${CMAKE_BINARY_DIR}/juce-patched")

# JUCE module header (relative to the modules folder) -> the patch that fixes it.
set(kivane_juce_patches
    "juce_audio_processors/format_types/juce_VST3Common.h|${CMAKE_CURRENT_LIST_DIR}/juce-7.0.5-vst3-channel-mapping.patch")

find_program(KIVANE_PATCH_PROGRAM patch REQUIRED)

foreach(entry IN LISTS kivane_juce_patches)
    string(REPLACE "|" ";" entry "${entry}")
    list(GET entry 0 header)
    list(GET entry 1 patch_file)

    set(original "${JUCE_MODULES_DIR}/${header}")
    set(staging "${CMAKE_BINARY_DIR}/juce-patching")
    file(REMOVE_RECURSE "${staging}")
    get_filename_component(header_dir "${header}" DIRECTORY)
    file(MAKE_DIRECTORY "${staging}/${header_dir}")
    file(COPY_FILE "${original}" "${staging}/${header}")

    execute_process(
        COMMAND "${KIVANE_PATCH_PROGRAM}" --batch --forward --silent -p1 -d "${staging}" -i "${patch_file}"
        RESULT_VARIABLE patch_result
        OUTPUT_VARIABLE patch_output
        ERROR_VARIABLE patch_output)

    if(NOT patch_result EQUAL 0)
        message(FATAL_ERROR "The patch ${patch_file} does not apply to ${original}:\n${patch_output}")
    endif()

    # Copied only when it changed, so that a new configure rebuilds nothing.
    file(MAKE_DIRECTORY "${KIVANE_JUCE_OVERLAY_DIR}/${header_dir}")
    file(COPY_FILE "${staging}/${header}" "${KIVANE_JUCE_OVERLAY_DIR}/${header}" ONLY_IF_DIFFERENT)
    file(REMOVE_RECURSE "${staging}")

    set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS "${original}" "${patch_file}")
endforeach()

function(kivane_use_patched_juce target)
    target_include_directories(${target} BEFORE PRIVATE "${KIVANE_JUCE_OVERLAY_DIR}")
endfunction()
