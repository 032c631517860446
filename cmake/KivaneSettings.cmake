# Values a release build sets for real; the defaults use the reserved ".example" domain.
set(KIVANE_MAKER_URL "https://tolvarin.example" CACHE STRING "The maker's web address")
set(KIVANE_PRODUCT_URL "https://tolvarin.example/kivane" CACHE STRING "The product's web page")
# Feedback reports: the report service's DSN (scheme://public key@host/project id) and the support
# address that the feedback panel names when a report fails.
set(KIVANE_FEEDBACK_DSN "https://3b9e1f60d2c8a4e7b5f09d3c6a1e8b42@reports.tolvarin.example/4508123456789012"
    CACHE STRING "The feedback report service's DSN")
set(KIVANE_SUPPORT_EMAIL "support@tolvarin.example" CACHE STRING "The makers' support e-mail address")
# The update feed's two hosts, tried in this order (https only); each serves "/updates/<major>/".
set(KIVANE_UPDATE_FEED_URL "https://updates.tolvarin.example" CACHE STRING "The update feed's host")
set(KIVANE_UPDATE_FEED_FALLBACK_URL "https://updates-mirror.tolvarin.example" CACHE STRING
    "The update feed's second host, asked when the first does not answer")

# The JUCE modules the program is built on.
set(KIVANE_JUCE_MODULES
    juce::juce_audio_utils
    juce::juce_audio_processors
    juce::juce_cryptography
    juce::juce_dsp
    juce::juce_gui_extra)

# Makes the shared code's headers, settings and plug-in definitions visible to a target that
# links the shared code, without compiling the JUCE modules a second time.
function(kivane_use_shared_code target)
    target_link_libraries(${target} PRIVATE Kivane)
    target_include_directories(${target} PRIVATE $<TARGET_PROPERTY:Kivane,INCLUDE_DIRECTORIES>)
    target_compile_definitions(${target} PRIVATE
        $<FILTER:$<TARGET_PROPERTY:Kivane,COMPILE_DEFINITIONS>,EXCLUDE,JUCE_SHARED_CODE>)
    target_link_libraries(${target} PRIVATE
        juce::juce_recommended_config_flags
        juce::juce_recommended_warning_flags)
endfunction()

# Adds the program's own sources to the shared code (their objects, KivaneCode, go into it and into
# the tests' build of the code). They are built with JUCE's recommended warning flags; the JUCE
# module sources compiled into the shared code are not (kivane_warn_on_sources).
# The list is kept so that a build of the fuzz targets alone can build the same sources.
function(kivane_add_sources)
    set(files)
    foreach(file IN LISTS ARGN)
        get_filename_component(file "${file}" ABSOLUTE)
        list(APPEND files "${file}")
    endforeach()
    target_sources(KivaneCode PRIVATE ${files})
    set_property(GLOBAL APPEND PROPERTY KIVANE_PROGRAM_SOURCES ${files})
endfunction()

function(kivane_warn_on_sources target)
    set_source_files_properties(${ARGN} TARGET_DIRECTORY ${target} PROPERTIES
        COMPILE_OPTIONS "$<TARGET_PROPERTY:juce::juce_recommended_warning_flags,INTERFACE_COMPILE_OPTIONS>")
endfunction()

# kivane_precompile_juce(target [HEADERS ...]): the target's sources start from a precompiled
# header of the JUCE modules the program uses (and the given headers), when
# KIVANE_PRECOMPILE_HEADERS is on. Every source of the target gets it, so the target must not
# compile JUCE's own module sources.
function(kivane_precompile_juce target)
    cmake_parse_arguments(ARG "" "" "HEADERS" ${ARGN})
    if(KIVANE_PRECOMPILE_HEADERS)
        target_precompile_headers(${target} PRIVATE
            <juce_audio_processors/juce_audio_processors.h>
            <juce_cryptography/juce_cryptography.h>
            ${ARG_HEADERS})
    endif()
endfunction()
