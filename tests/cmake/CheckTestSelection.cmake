# Checks that the sanitizer trees build every suite they are meant to run.
#
# Against the built programs of a normal tree:
#   cmake -DMANIFEST=<file> -DKEYWORDS=Concurrency,Sanitized -DBUILD_DIR=<build tree> -DWORK_DIR=<scratch> -P CheckTestSelection.cmake
# each program lists the tests of every "*<keyword>*" filter with the source file that
# declares each (gtest's JSON listing); every such file must be among the sources the
# selection keeps for that keyword, or a suite would be left out of its sanitizer pass.
#
# Against small sources written here (no MANIFEST):
#   cmake -DWORK_DIR=<scratch> -P CheckTestSelection.cmake
# the selection keeps exactly the sources with a selected suite, test or prefix, and the
# helpers beside them.

cmake_minimum_required(VERSION 3.22)
include("${CMAKE_CURRENT_LIST_DIR}/../../cmake/TestSelection.cmake")

set(failures "")

if(NOT MANIFEST)
  file(REMOVE_RECURSE "${WORK_DIR}/cases")
  set(dir "${WORK_DIR}/cases")
  # name, text
  set(case_names plain suite_name test_name fixture typed instance other_word helper)
  set(text_plain "TEST(Voice, StartsSilent) {}\n")
  set(text_suite_name "TEST(Voice, StartsSilent) {}\nTEST(VoiceConcurrency, SurvivesTwoThreads) {}\n")
  set(text_test_name "TEST(Voice, ConcurrencyOfStartAndStop) {}\n")
  set(text_fixture "class F : public ::testing::Test {};\nTEST_F(QueueConcurrency, Drains) {}\n")
  set(text_typed "TYPED_TEST_SUITE(PoolSanitized, Types);\nTYPED_TEST(PoolSanitized, Frees) {}\n")
  set(text_instance "TEST_P(Rates, Render) {}\nINSTANTIATE_TEST_SUITE_P(AllRatesSanitized, Rates, ::testing::Values(1));\n")
  set(text_other_word "// Concurrency is tested elsewhere\nTEST(Voice, Sanitizes) {}\n")
  set(text_helper "int helperUsedByTheSuites() { return 1; }\n")
  set(sources "")
  foreach(name ${case_names})
    file(WRITE "${dir}/${name}.cpp" "${text_${name}}")
    list(APPEND sources "${dir}/${name}.cpp")
  endforeach()

  function(expect_selection keywords expected)
    felu_select_test_sources(got "${keywords}" ${sources})
    set(want "")
    foreach(name ${expected})
      list(APPEND want "${dir}/${name}.cpp")
    endforeach()
    if(NOT got STREQUAL want)
      string(REPLACE "${dir}/" "" got_short "${got}")
      set(failures "${failures}\n  keywords ${keywords}: kept [${got_short}], expected [${expected}]" PARENT_SCOPE)
    endif()
  endfunction()

  expect_selection("Concurrency" "suite_name;test_name;fixture;helper")
  expect_selection("Sanitized" "typed;instance;helper")
  expect_selection("Concurrency;Sanitized" "suite_name;test_name;fixture;typed;instance;helper")
  expect_selection("Nowhere" "")

  # The filter forms the sanitizer trees use, and the ones that build everything.
  foreach(case "*Concurrency*|Concurrency" "*Sanitized*|Sanitized" "*A*:*B*|A;B"
                "|" "Voice.*|" "*Concurrency*:-*Slow*|" "*Con?urrency*|")
    string(REPLACE "|" ";" parts "${case}")
    list(GET parts 0 filter)
    list(LENGTH parts n)
    set(expected "")
    if(n GREATER 1)
      list(SUBLIST parts 1 -1 expected)
    endif()
    felu_test_filter_keywords(got "${filter}")
    if(NOT got STREQUAL expected)
      set(failures "${failures}\n  filter '${filter}': keywords [${got}], expected [${expected}]")
    endif()
  endforeach()
else()
  string(REPLACE "," ";" KEYWORDS "${KEYWORDS}")
  file(STRINGS "${MANIFEST}" programs)
  file(MAKE_DIRECTORY "${WORK_DIR}")
  foreach(entry ${programs})
    string(REPLACE "|" ";" fields "${entry}")
    list(POP_FRONT fields program path)
    string(REPLACE "," ";" sources "${fields}")
    foreach(keyword ${KEYWORDS})
      set(listing "${WORK_DIR}/${program}-${keyword}.json")
      file(REMOVE "${listing}")
      execute_process(COMMAND "${path}" --gtest_list_tests "--gtest_filter=*${keyword}*" "--gtest_output=json:${listing}"
                      RESULT_VARIABLE result OUTPUT_QUIET ERROR_VARIABLE error)
      if(NOT result EQUAL 0 OR NOT EXISTS "${listing}")
        set(failures "${failures}\n  ${program}: listing the *${keyword}* tests failed (${result}): ${error}")
        continue()
      endif()
      file(READ "${listing}" json)
      felu_select_test_sources(kept "${keyword}" ${sources})
      string(JSON suite_count LENGTH "${json}" testsuites)
      if(suite_count EQUAL 0)
        continue()
      endif()
      math(EXPR last_suite "${suite_count} - 1")
      foreach(s RANGE ${last_suite})
        string(JSON suite_name GET "${json}" testsuites ${s} name)
        string(JSON test_count LENGTH "${json}" testsuites ${s} testsuite)
        if(test_count EQUAL 0)
          continue()
        endif()
        math(EXPR last_test "${test_count} - 1")
        foreach(t RANGE ${last_test})
          string(JSON file GET "${json}" testsuites ${s} testsuite ${t} file)
          # A relative name (the compiler cache rewrites paths below its base folder) is
          # relative to the folder the compiler ran in, the top of the build tree.
          get_filename_component(file "${file}" REALPATH BASE_DIR "${BUILD_DIR}")
          set(found FALSE)
          foreach(source ${kept})
            get_filename_component(source "${source}" REALPATH)
            if(source STREQUAL file)
              set(found TRUE)
              break()
            endif()
          endforeach()
          if(NOT found)
            string(JSON test_name GET "${json}" testsuites ${s} testsuite ${t} name)
            set(failures "${failures}\n  ${program}: ${suite_name}.${test_name} (${file}) runs under *${keyword}* but its source is not selected")
            break()
          endif()
        endforeach()
      endforeach()
    endforeach()
  endforeach()
endif()

if(failures)
  message(FATAL_ERROR "Test selection:${failures}")
endif()
