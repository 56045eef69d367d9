<?xml version="1.0" encoding="utf-8"?>
<!DOCTYPE TS>
<TS version="2.1" language="zh_CN">
<context>
    <name>NumericMainWidget</name>
    <message>
        <source>Numeric</source>
        <translation>数值</translation>
    </message>
</context>
<context>
    <name>DataNumericAllModel</name>
    <message>
        <source>Items</source>
        <translation>项目</translation>
    </message>
    <message>
        <source>Element</source>
        <translation>元件</translation>
    </message>
</context>
<context>
    <name>GmodelDataNumericHarm_Double</name>
    <message>
        <source>Total</source>
        <translation>总计</translation>
    </message>
    <message>
        <source>Order</source>
        <translation>次数</translation>
    </message>
</context>
<context>
    <name>NumericAllWidget</name>
    <message>
        <source>Form</source>
        <translation>窗体</translation>
    </message>
</context>
<context>
    <name>NumericDoubleWidget</name>
    <message>
        <source>Form</source>
        <translation>窗体</translation>
    </message>
</context>
<context>
    <name>NumericCustomTable</name>
    <message>
        <source>NumericCustomTable</source>
        <translation>自定义数值表</translation>
    </message>
</context>
<context>
    <name>NumericSettingsWidget</name>
    <message>
        <source>Numeric Settings</source>
        <translation>数值设置</translation>
    </message>
    <message>
        <source>Display</source>
        <translation>显示</translation>
    </message>
    <message>
        <source>Customized</source>
        <translation>自定义</translation>
    </message>
    <message>
        <source>All</source>
        <translation>全部</translation>
    </message>
    <message>
        <source>Harmonics</source>
        <translation>谐波</translation>
    </message>
    <message>
        <source>Element</source>
        <translation>元件</translation>
    </message>
    <message>
        <source>Function</source>
        <translation>功能</translation>
    </message>
    <message>
        <source>Harmonic Setting</source>
        <translation>谐波设置</translation>
    </message>
    <message>
        <source>Element No.1</source>
        <translation>元件 1</translation>
    </message>
    <message>
        <source>Element No.2</source>
        <translation>元件 2</translation>
    </message>
</context>
</TS>
