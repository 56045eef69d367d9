<?xml version="1.0" encoding="utf-8"?>
<!DOCTYPE TS>
<TS version="2.1" language="zh_CN">
<context>
    <name>BarLabelWidget</name>
    <message>
        <source>Rank</source>
        <translation>排名</translation>
    </message>
    <message>
        <source>Order</source>
        <translation>次数</translation>
    </message>
    <message>
        <source>Value</source>
        <translation>数值</translation>
    </message>
</context>
<context>
    <name>BarSettingsWidget</name>
    <message>
        <source>Bar Settings</source>
        <translation>棒图设置</translation>
    </message>
    <message>
        <source>Form</source>
        <translation>形式</translation>
    </message>
    <message>
        <source>Item</source>
        <translation>项目</translation>
    </message>
    <message>
        <source>Cursor</source>
        <translation>光标</translation>
    </message>
    <message>
        <source>Screen Split</source>
        <translation>分屏</translation>
    </message>
    <message>
        <source>Single</source>
        <translation>单屏</translation>
    </message>
    <message>
        <source>Dual</source>
        <translation>二分屏</translation>
    </message>
    <message>
        <source>Trisection</source>
        <translation>三分屏</translation>
    </message>
    <message>
        <source>Quartered</source>
        <translation>四分屏</translation>
    </message>
    <message>
        <source>Fifth</source>
        <translation>五分屏</translation>
    </message>
    <message>
        <source>Sixth</source>
        <translation>六分屏</translation>
    </message>
    <message>
        <source>Start Order</source>
        <translation>起始次数</translation>
    </message>
    <message>
        <source>End Order</source>
        <translation>结束次数</translation>
    </message>
    <message>
        <source>View 1</source>
        <translation>视图1</translation>
    </message>
    <message>
        <source>View 2</source>
        <translation>视图2</translation>
    </message>
    <message>
        <source>View 3</source>
        <translation>视图3</translation>
    </message>
    <message>
        <source>View 4</source>
        <translation>视图4</translation>
    </message>
    <message>
        <source>View 5</source>
        <translation>视图5</translation>
    </message>
    <message>
        <source>View 6</source>
        <translation>视图6</translation>
    </message>
    <message>
        <source>Function</source>
        <translation>功能</translation>
    </message>
    <message>
        <source>Element</source>
        <translation>元件</translation>
    </message>
    <message>
        <source>Element 1</source>
        <translation>元件1</translation>
    </message>
    <message>
        <source>Element 2</source>
        <translation>元件2</translation>
    </message>
    <message>
        <source>Element 3</source>
        <translation>元件3</translation>
    </message>
    <message>
        <source>Sort</source>
        <translation>排序</translation>
    </message>
    <message>
        <source>Scale Mode</source>
        <translation>刻度模式</translation>
    </message>
    <message>
        <source>Auto</source>
        <translation>自动</translation>
    </message>
    <message>
        <source>Manual</source>
        <translation>手动</translation>
    </message>
    <message>
        <source>Vertical</source>
        <translation>纵轴</translation>
    </message>
    <message>
        <source>Linear</source>
        <translation>线性</translation>
    </message>
    <message>
        <source>Log</source>
        <translation>对数</translation>
    </message>
    <message>
        <source>X-Position</source>
        <translation>横轴位置</translation>
    </message>
    <message>
        <source>Bottom</source>
        <translation>底部</translation>
    </message>
    <message>
        <source>Center</source>
        <translation>中间</translation>
    </message>
    <message>
        <source>Upper Scale</source>
        <translation>上限刻度</translation>
    </message>
    <message>
        <source>C1 + Order</source>
        <translation>C1 + 次数</translation>
    </message>
    <message>
        <source>C2 x Order</source>
        <translation>C2 x 次数</translation>
    </message>
    <message>
        <source>Linkage</source>
        <translation>联动</translation>
    </message>
</context>
</TS>
