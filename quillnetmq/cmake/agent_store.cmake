# The agent store's database layer: encrypted store handle, connection
# access with busy retry, timed statements, field decoders, SQL functions,
# and the schema migrations with their table and runner.
target_sources(quillnetmq PRIVATE
  src/Quillnet/Messaging/Agent/Store/SQLite.cpp
  src/Quillnet/Messaging/Agent/Store/SQLite/Common.cpp
  src/Quillnet/Messaging/Agent/Store/SQLite/DB.cpp
  src/Quillnet/Messaging/Agent/Store/SQLite/Migrations.cpp
  src/Quillnet/Messaging/Agent/Store/SQLite/Migrations/App.cpp
  src/Quillnet/Messaging/Agent/Store/SQLite/Util.cpp
  src/Quillnet/Messaging/Agent/Store/Entity.cpp
)
target_link_libraries(quillnetmq PUBLIC kit_sql)
# Header-only support of the database tests, for this package and the chat
# core: reading a store, comparing it with an expected schema, and a fixture
# that opens a store at a prefix of a migration list.
if(WISPLINE_TESTS)
  add_library(store_test_support INTERFACE)
  target_include_directories(store_test_support INTERFACE tests/support)
  target_link_libraries(store_test_support INTERFACE quillnetmq GTest::gtest GTest::gmock)
endif()
wispline_test(agent_store_tests SOURCES tests/agent_store_test.cpp LIBS quillnetmq)
wispline_test(agent_migrations_tests SOURCES tests/agent_migrations_test.cpp LIBS quillnetmq)
wispline_test(agent_app_migrations_tests SOURCES tests/agent_app_migrations_test.cpp LIBS quillnetmq store_test_support)
wispline_test(agent_schema_tests SOURCES tests/agent_schema_test.cpp LIBS quillnetmq store_test_support)
