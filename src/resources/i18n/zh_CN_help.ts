<?xml version="1.0" encoding="utf-8"?>
<!DOCTYPE TS>
<TS version="2.1" language="zh_CN">
<context>
    <name>Form</name>
    <message>
        <source>Help</source>
        <translation>帮助</translation>
    </message>
    <message>
        <source>Information</source>
        <translation>信息</translation>
    </message>
    <message>
        <source>0.0.0.0</source>
        <translation>0.0.0.0</translation>
    </message>
    <message>
        <source>Website</source>
        <translation>网站</translation>
    </message>
    <message>
        <source>&lt;a href=&quot;https://www.example.com&quot; style=&quot;color:#ffffff;&quot;&gt;www.example.com&lt;/a&gt;</source>
        <translation>&lt;a href=&quot;https://www.example.com&quot; style=&quot;color:#ffffff;&quot;&gt;www.example.com&lt;/a&gt;</translation>
    </message>
    <message>
        <source>E-mail</source>
        <translation>电子邮箱</translation>
    </message>
    <message>
        <source>13</source>
        <translation>13</translation>
    </message>
    <message>
        <source>User Manual</source>
        <translation>用户手册</translation>
    </message>
    <message>
        <source>To View</source>
        <translation>查看</translation>
    </message>
    <message>
        <source>Language</source>
        <translation>语言</translation>
    </message>
    <message>
        <source>English</source>
        <translation>English</translation>
    </message>
    <message>
        <source>Chinese</source>
        <translation>简体中文</translation>
    </message>
</context>
<context>
    <name>HelpWidget</name>
    <message>
        <source>Information</source>
        <translation>信息</translation>
    </message>
    <message>
        <source>Document not found</source>
        <translation>未找到文档</translation>
    </message>
    <message>
        <source>Cannot find software to open this PDF.</source>
        <translation>找不到可以打开此 PDF 的软件。</translation>
    </message>
</context>
</TS>
