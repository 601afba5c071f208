# pel_cgal_reference: CGAL's constrained Delaunay triangulation as the
# reference of the walkable-area triangulation. Linked only by the test
# program and the benchmark that compare against it.
if(NOT TARGET pel_cgal_reference)
  set(CGAL_DO_NOT_WARN_ABOUT_CMAKE_BUILD_TYPE TRUE)
  find_package(CGAL REQUIRED)
  add_library(pel_cgal_reference STATIC ${PROJECT_SOURCE_DIR}/tests/reference/CgalTriangulation.cpp)
  target_link_libraries(pel_cgal_reference PUBLIC pel_foundation PRIVATE CGAL::CGAL)
endif()
