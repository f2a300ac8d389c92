<?xml version="1.0" encoding="utf-8"?>
<!DOCTYPE TS>
<!-- English string table: only keys whose English text differs from the key. -->
<TS version="2.1" language="en_US" sourcelanguage="en_US">
<context>
    <name>Localizable</name>
</context>
</TS>
