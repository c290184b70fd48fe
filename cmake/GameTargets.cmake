# game_library(name DEPS ...): the library of one folder, built from every .cpp below it.
# A folder without sources yet becomes an interface target so that dependants still link.
function(game_library name)
    cmake_parse_arguments(ARG "" "" "DEPS;EXCLUDE" ${ARGN})
    file(GLOB_RECURSE sources CONFIGURE_DEPENDS ${CMAKE_SOURCE_DIR}/${name}/*.cpp)
    # The desktop backend is its own target; it is not part of the headless engine.
    list(FILTER sources EXCLUDE REGEX "/engine/sdl/")
    set(deps)
    foreach(d ${ARG_DEPS})
        if(TARGET ${d} OR d MATCHES "::")
            list(APPEND deps ${d})
        endif()
    endforeach()
    if(sources)
        add_library(${name} STATIC ${sources})
        target_include_directories(${name} PUBLIC ${CMAKE_SOURCE_DIR})
        target_link_libraries(${name} PUBLIC ${deps})
    else()
        add_library(${name} INTERFACE)
        target_include_directories(${name} INTERFACE ${CMAKE_SOURCE_DIR})
        target_link_libraries(${name} INTERFACE ${deps})
    endif()
endfunction()

# game_test_suite(folder): tests/<folder>/*.cpp into <folder>_tests, one CTest entry per test case.
function(game_test_suite folder)
    file(GLOB_RECURSE sources CONFIGURE_DEPENDS ${CMAKE_SOURCE_DIR}/tests/${folder}/*.cpp)
    if(NOT sources)
        return()
    endif()
    if(GAME_ONLY_TESTS AND NOT folder IN_LIST GAME_ONLY_TESTS)
        return()
    endif()
    add_executable(${folder}_tests ${sources})
    target_link_libraries(${folder}_tests PRIVATE ${folder} test_support GTest::gtest GTest::gmock GTest::gtest_main)
    gtest_discover_tests(${folder}_tests
        DISCOVERY_TIMEOUT 120
        PROPERTIES LABELS ${folder} ENVIRONMENT "GAME_DATA_DIR=${CMAKE_SOURCE_DIR}/data")
endfunction()
