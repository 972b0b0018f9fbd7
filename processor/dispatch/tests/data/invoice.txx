CUSTOMER Παπαδόπουλος ΑΕ
TOTAL
AMOUNT 123,45
page two
TOTAL 2
