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
wispline_test(agent_store_tests SOURCES tests/agent_store_test.cpp LIBS quillnetmq)
wispline_test(agent_migrations_tests SOURCES tests/agent_migrations_test.cpp LIBS quillnetmq)
wispline_test(agent_app_migrations_tests SOURCES tests/agent_app_migrations_test.cpp LIBS quillnetmq)
wispline_test(agent_schema_tests SOURCES tests/agent_schema_test.cpp LIBS quillnetmq)
